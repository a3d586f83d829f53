// The event system's cost. Two figures, each a ratio of two timings made in the same run:
//
// BM_Raycast: the topmost hit at a screen point over 1,000 images on two canvases (500 each, a
//   grid of 40 x 40 cells), the point inside only the first-drawn image of the lower canvas, so
//   every image is looked at; against a flat loop of point-in-rectangle tests over the same
//   images' screen rectangles. Counters: raycast_ns, flat_ns, ratio (should be at most 2).
// BM_IdlePointer: an engine frame with those canvases and a pointer resting on an image (nothing
//   moves, nothing is pressed), against the same frame with the event system switched off.
//   Counters: pointer_ns, no_event_system_ns, ratio (should be at most 1.2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vector2;
using engine::ui::RectOf;
using engine::ui::UiObject;

std::unique_ptr<engine::Engine> MakeEngine(const char* name) {
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  options.persistent_data_path = (std::filesystem::temp_directory_path() / name).string();
  auto e = std::make_unique<engine::Engine>(std::move(options));
  engine::Screen::SetSize(1080, 1920);
  return e;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Two canvases of 500 images each; gives their screen rectangles.
std::vector<engine::Rect> MakeScreens() {
  std::vector<engine::Rect> rects;
  for (int c = 0; c < 2; ++c) {
    engine::GameObject* root = UiObject(c ? "Top" : "Bottom");
    auto* canvas = root->AddComponent<engine::ui::Canvas>();
    canvas->SetSortingOrder(c);
    for (int i = 0; i < 500; ++i) {
      engine::GameObject* go = UiObject("Cell", root->GetTransform());
      auto* rt = RectOf(go);
      rt->SetAnchorMin({0, 0});
      rt->SetAnchorMax({0, 0});
      rt->SetPivot({0, 0});
      const int cell = c * 500 + i;  // the lower canvas's images first, at the bottom
      const Vector2 at{static_cast<float>((cell % 25) * 40), static_cast<float>((cell / 25) * 40)};
      rt->SetAnchoredPosition(at);
      rt->SetSizeDelta({36, 36});
      go->AddComponent<engine::ui::Image>();
      rects.push_back({at.x, at.y, 36, 36});
    }
  }
  return rects;
}

void BM_Raycast(benchmark::State& state) {
  auto e = MakeEngine("cardgames-bench-ui-raycast");
  std::vector<engine::Rect> rects = MakeScreens();
  for (int i = 0; i < 3; ++i) e->Step(1.0 / 60.0);
  engine::ui::EventSystem* es = engine::ui::EventSystem::Current();
  const Vector2 point{10, 10};  // inside the first image of the lower canvas only
  if (!es || !es->RaycastTop(point).IsValid()) {
    state.SkipWithError("the raycast found nothing");
    return;
  }
  const int repeats = 1000;
  double ray = 0, flat = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int k = 0; k < repeats; ++k) {
      engine::ui::RaycastResult r = es->RaycastTop(point);
      benchmark::DoNotOptimize(r);
    }
    auto t1 = Clock::now();
    for (int k = 0; k < repeats; ++k) {
      for (const engine::Rect& r : rects) {
        hits += point.x >= r.x && point.x <= r.XMax() && point.y >= r.y && point.y <= r.YMax();
      }
      benchmark::ClobberMemory();
    }
    auto t2 = Clock::now();
    ray += Seconds(t1 - t0);
    flat += Seconds(t2 - t1);
  }
  benchmark::DoNotOptimize(hits);
  const double n = static_cast<double>(state.iterations()) * repeats;
  state.counters["raycast_ns"] = ray / n * 1e9;
  state.counters["flat_ns"] = flat / n * 1e9;
  state.counters["ratio"] = flat > 0 ? ray / flat : 0;
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

void BM_IdlePointer(benchmark::State& state) {
  auto e = MakeEngine("cardgames-bench-ui-idle-pointer");
  MakeScreens();
  for (int i = 0; i < 3; ++i) e->Step(1.0 / 60.0);
  engine::ui::EventSystem* es = engine::ui::EventSystem::Current();
  if (!es) {
    state.SkipWithError("no event system");
    return;
  }
  engine::ui::InjectedPointers::Move({500, 500});
  e->Step(1.0 / 60.0);
  const int frames = 200;
  double with = 0, without = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) e->Step(1.0 / 60.0);
    auto t1 = Clock::now();
    state.PauseTiming();
    es->SetEnabled(false);
    e->Step(1.0 / 60.0);
    state.ResumeTiming();
    auto t2 = Clock::now();
    for (int i = 0; i < frames; ++i) e->Step(1.0 / 60.0);
    auto t3 = Clock::now();
    state.PauseTiming();
    es->SetEnabled(true);
    engine::ui::InjectedPointers::Move({500, 500});
    e->Step(1.0 / 60.0);
    state.ResumeTiming();
    with += Seconds(t1 - t0);
    without += Seconds(t3 - t2);
  }
  const double n = static_cast<double>(state.iterations()) * frames;
  state.counters["pointer_ns"] = with / n * 1e9;
  state.counters["no_event_system_ns"] = without / n * 1e9;
  state.counters["ratio"] = without > 0 ? with / without : 0;
}
BENCHMARK(BM_IdlePointer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
