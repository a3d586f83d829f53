// The UI layer's cost per frame. Three figures, each a ratio of two timings made in the same run:
//
// BM_IdleFrame: a canvas holding 1,000 laid-out images and texts (100 rows of a vertical group,
//   each a horizontal group of 5 images and 5 texts) against the same objects with the canvas
//   switched off. Nothing changes between frames, so nothing should be rebuilt.
//   Counters: canvas_ns, no_canvas_ns (one frame each), ratio.
// BM_LayoutChange: one child of a vertical group of N children changes its height and a frame
//   runs (layout, meshes, the draw list); N = 1,000 and N = 10,000 in the same run, measured in
//   turns (the other screen's canvas switched off), the median of 50 such frames each.
//   Counters: n1000_us, n10000_us, ratio (should be at most 12).
// BM_DrawList: making the draw list of 1,000 images from their meshes against copying the same
//   quads (six vertices each) into a vector. Counters: draw_list_ns, copy_ns, ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace {

using Clock = std::chrono::steady_clock;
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

engine::ui::Canvas* MakeScreen(engine::GameObject*& root) {
  root = UiObject("Canvas");
  auto* canvas = root->AddComponent<engine::ui::Canvas>();
  engine::GameObject* list = UiObject("List", root->GetTransform());
  RectOf(list)->SetAnchorMin({0, 0});
  RectOf(list)->SetAnchorMax({1, 1});
  RectOf(list)->SetSizeDelta({0, 0});
  list->AddComponent<engine::ui::VerticalLayoutGroup>();
  for (int r = 0; r < 100; ++r) {
    engine::GameObject* row = UiObject("Row", list->GetTransform());
    row->AddComponent<engine::ui::HorizontalLayoutGroup>()->SetSpacing(4);
    for (int i = 0; i < 5; ++i) {
      UiObject("Icon", row->GetTransform())->AddComponent<engine::ui::Image>()->SetColor({1, 0.5f, 0, 1});
      auto* t = UiObject("Label", row->GetTransform())->AddComponent<engine::ui::Text>();
      t->SetText("Item " + std::to_string(r * 5 + i));
    }
  }
  return canvas;
}

void BM_IdleFrame(benchmark::State& state) {
  auto e = MakeEngine("cardgames-bench-ui-idle");
  engine::GameObject* root = nullptr;
  engine::ui::Canvas* canvas = MakeScreen(root);
  for (int i = 0; i < 3; ++i) e->Step(1.0 / 60.0);
  const int frames = 200;
  double with = 0, without = 0;
  std::int64_t iterations = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) e->Step(1.0 / 60.0);
    auto t1 = Clock::now();
    state.PauseTiming();
    canvas->SetEnabled(false);
    e->Step(1.0 / 60.0);
    state.ResumeTiming();
    auto t2 = Clock::now();
    for (int i = 0; i < frames; ++i) e->Step(1.0 / 60.0);
    auto t3 = Clock::now();
    state.PauseTiming();
    canvas->SetEnabled(true);
    e->Step(1.0 / 60.0);
    state.ResumeTiming();
    with += Seconds(t1 - t0);
    without += Seconds(t3 - t2);
    ++iterations;
  }
  double n = static_cast<double>(iterations) * frames;
  state.counters["canvas_ns"] = with / n * 1e9;
  state.counters["no_canvas_ns"] = without / n * 1e9;
  state.counters["ratio"] = without > 0 ? with / without : 0;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

struct LayoutScreen {
  engine::ui::Canvas* canvas = nullptr;
  std::vector<engine::ui::LayoutElement*> elements;
};

LayoutScreen MakeLayoutScreen(int n) {
  LayoutScreen screen;
  engine::GameObject* root = UiObject("Canvas");
  screen.canvas = root->AddComponent<engine::ui::Canvas>();
  engine::GameObject* list = UiObject("List", root->GetTransform());
  list->AddComponent<engine::ui::VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
  for (int i = 0; i < n; ++i) {
    engine::GameObject* child = UiObject("Child", list->GetTransform());
    child->AddComponent<engine::ui::Image>();
    auto* le = child->AddComponent<engine::ui::LayoutElement>();
    le->SetMinHeight(10);  // rows of a fixed height: one row's change moves the rows after it
    le->SetPreferredHeight(10);
    screen.elements.push_back(le);
  }
  return screen;
}

// One frame after one change in the screen's group, with the other screen switched off (and the
// switch settled by an untimed frame).
double TimeOneChange(engine::Engine& e, LayoutScreen& on, LayoutScreen& off, int k) {
  off.canvas->SetEnabled(false);
  on.canvas->SetEnabled(true);
  e.Step(1.0 / 60.0);
  auto* changed = on.elements[on.elements.size() / 2];
  changed->SetMinHeight(k % 2 ? 10.0f : 12.0f);
  changed->SetPreferredHeight(k % 2 ? 10.0f : 12.0f);
  auto t0 = Clock::now();
  e.Step(1.0 / 60.0);
  return Seconds(Clock::now() - t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_LayoutChange(benchmark::State& state) {
  auto e = MakeEngine("cardgames-bench-ui-layout");
  LayoutScreen small = MakeLayoutScreen(1000);
  LayoutScreen large = MakeLayoutScreen(10000);
  for (int i = 0; i < 3; ++i) e->Step(1.0 / 60.0);
  // Measured in turns, so that what else the machine does weighs on both sizes alike.
  std::vector<double> t_small, t_large;
  int k = 0;
  for (auto _ : state) {
    for (int r = 0; r < 10; ++r, ++k) {
      t_small.push_back(TimeOneChange(*e, small, large, k));
      t_large.push_back(TimeOneChange(*e, large, small, k));
    }
  }
  double ms = Median(t_small), ml = Median(t_large);
  state.counters["n1000_us"] = ms * 1e6;
  state.counters["n10000_us"] = ml * 1e6;
  state.counters["ratio"] = ms > 0 ? ml / ms : 0;
}
BENCHMARK(BM_LayoutChange)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DrawList(benchmark::State& state) {
  auto e = MakeEngine("cardgames-bench-ui-drawlist");
  engine::GameObject* root = UiObject("Canvas");
  root->AddComponent<engine::ui::Canvas>();
  engine::GameObject* grid = UiObject("Grid", root->GetTransform());
  RectOf(grid)->SetSizeDelta({1000, 2000});
  grid->AddComponent<engine::ui::GridLayoutGroup>()->SetCellSize({30, 30});
  for (int i = 0; i < 1000; ++i) UiObject("Cell", grid->GetTransform())->AddComponent<engine::ui::Image>();
  for (int i = 0; i < 3; ++i) e->Step(1.0 / 60.0);
  // The same quads as plain data.
  std::vector<std::array<engine::ui::DrawVertex, 6>> quads;
  const auto& list = engine::ui::LastDrawList();
  for (const auto& cmd : list.commands) {
    std::array<engine::ui::DrawVertex, 6> q;
    for (int k = 0; k < 6; ++k) q[static_cast<std::size_t>(k)] = list.vertices[cmd.first + static_cast<std::uint32_t>(k)];
    quads.push_back(q);
  }
  std::vector<engine::ui::DrawVertex> copy;
  const int rounds = 200;
  double produce = 0, plain = 0;
  std::int64_t iterations = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      engine::ui::detail::ProduceDrawList();
      benchmark::DoNotOptimize(engine::ui::detail::State().list.vertices.data());
    }
    auto t1 = Clock::now();
    for (int r = 0; r < rounds; ++r) {
      copy.clear();
      for (const auto& q : quads) copy.insert(copy.end(), q.begin(), q.end());
      benchmark::DoNotOptimize(copy.data());
    }
    auto t2 = Clock::now();
    produce += Seconds(t1 - t0);
    plain += Seconds(t2 - t1);
    ++iterations;
  }
  double n = static_cast<double>(iterations) * rounds;
  state.counters["graphics"] = static_cast<double>(quads.size());
  state.counters["draw_list_ns"] = produce / n * 1e9;
  state.counters["copy_ns"] = plain / n * 1e9;
  state.counters["ratio"] = plain > 0 ? produce / plain : 0;
}
BENCHMARK(BM_DrawList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
