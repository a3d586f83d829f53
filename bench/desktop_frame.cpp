// The desktop window's cost per frame, against the same frame headless, in one run.
//
// The screen is a dealt card board at the window's size (540 x 960): a green table, 52 cards
// (textured images of 70 x 100 pixels from one 64 x 90 texture) in seven cascaded columns and a
// stock, and a few texts. Each frame one card moves by a pixel (a card being dragged, so every
// frame is drawn anew), the engine's frame loop runs, and then, per backend:
//   headless_us   nothing more (the headless backend draws nothing);
//   software_us   our software renderer draws the frame (what a headless screenshot costs);
//   window_sw_us  the window draws and presents it with SDL's software renderer (our software
//                 renderer's frame streamed to the window, as under a plain X server);
//   window_gl_us  the window draws and presents it with an accelerated renderer (triangles and
//                 the glyph atlas; Mesa's software OpenGL under Xvfb), when there is one.
// The frames are measured in turns, the median of 200 of each. Needs a display (DISPLAY, e.g.
// Xvfb); without one only the headless figures are given.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/backend/sdl_renderer.h"
#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/support/ui_place.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 540, kHeight = 960;

using testing_support::PlaceAt;

engine::ui::RectTransform* g_moving = nullptr;
int g_frame = 0;

void MoveACard() {
  ++g_frame;
  g_moving->SetAnchoredPosition({100.0f + static_cast<float>(g_frame % 20), 300.0f});
}

void MakeBoard(engine::Texture2D* card) {
  engine::GameObject* root = engine::ui::UiObject("Canvas");
  root->AddComponent<engine::ui::Canvas>();
  engine::Transform* t = root->GetTransform();
  PlaceAt("Table", t, {0, 0, kWidth, kHeight})->AddComponent<engine::ui::Image>()->SetColor({0.1f, 0.45f, 0.2f, 1});
  int dealt = 0;
  for (int col = 0; col < 7; ++col) {
    for (int row = 0; row <= col; ++row, ++dealt) {
      PlaceAt("Card", t, {10.0f + col * 75.0f, 700.0f - row * 28.0f, 70, 100})
          ->AddComponent<engine::ui::RawImage>()->SetTexture(card);
    }
  }
  g_moving = engine::ui::RectOf(PlaceAt("Dragged", t, {100, 300, 70, 100}));
  g_moving->GetGameObject()->AddComponent<engine::ui::RawImage>()->SetTexture(card);
  for (++dealt; dealt < 52; ++dealt) {
    PlaceAt("Stock", t, {10.0f + (dealt % 3) * 2.0f, 820.0f, 70, 100})->AddComponent<engine::ui::RawImage>()->SetTexture(card);
  }
  for (const char* s : {"Score 0", "Moves 0", "Time 0:00"}) {
    static float x = 10;
    auto* text = PlaceAt("Text", t, {x, 930, 170, 28})->AddComponent<engine::ui::Text>();
    text->SetText(s);
    text->SetFontSize(20);
    text->SetColor(engine::Color::White());
    x += 180;
  }
}

double MedianUs(std::vector<double>& v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2] * 1e6;
}

void BM_BoardFrame(benchmark::State& state) {
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  options.persistent_data_path = (std::filesystem::temp_directory_path() / "bench_desktop_frame").string();
  engine::Engine e(std::move(options));
  engine::Screen::SetSize(kWidth, kHeight);
  engine::Texture2D* card = engine::Texture2D::Create("card", 64, 90);
  std::vector<std::uint8_t> pixels(64 * 90 * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::size_t p = i / 4;
    bool edge = p % 64 < 2 || p % 64 > 61 || p / 64 < 2 || p / 64 > 87;
    pixels[i] = edge ? 40 : 250;
    pixels[i + 1] = edge ? 40 : 248;
    pixels[i + 2] = edge ? 40 : (p / 64 < 20 ? 60 : 240);
    pixels[i + 3] = 255;
  }
  card->SetPixels(pixels);
  MakeBoard(card);
  for (int i = 0; i < 3; ++i) e.Step(1.0 / 30);

  // The windows, when a display is there.
  struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<engine::SdlDrawListRenderer> draw;
  };
  std::vector<Window> windows;
  bool video = std::getenv("DISPLAY") && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  bool gl = false;
  if (video) {
    for (Uint32 flags : {Uint32{SDL_RENDERER_SOFTWARE}, Uint32{SDL_RENDERER_ACCELERATED}}) {
      Window w;
      w.window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, 0);
      w.renderer = w.window ? SDL_CreateRenderer(w.window, -1, flags) : nullptr;
      if (!w.renderer) {
        if (w.window) SDL_DestroyWindow(w.window);
        continue;
      }
      w.draw = std::make_unique<engine::SdlDrawListRenderer>(w.renderer);
      if (flags == SDL_RENDERER_ACCELERATED) gl = !w.draw->DrawsInSoftware();
      if (flags == SDL_RENDERER_ACCELERATED && !gl) {
        w.draw.reset();
        SDL_DestroyRenderer(w.renderer);
        SDL_DestroyWindow(w.window);
        continue;
      }
      windows.push_back(std::move(w));
    }
  }
  auto pump = [] {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
  };

  std::vector<double> headless, software, window_sw, window_gl;
  auto time = [](std::vector<double>& into, const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    into.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    time(headless, [&] {
      MoveACard();
      e.Step(1.0 / 30);
    });
    time(software, [&] {
      MoveACard();
      e.Step(1.0 / 30);
      benchmark::DoNotOptimize(engine::RenderDrawList(engine::ui::LastDrawList(), kWidth, kHeight));
    });
    for (std::size_t i = 0; i < windows.size(); ++i) {
      Window& w = windows[i];
      time(i == 0 ? window_sw : window_gl, [&] {
        pump();
        MoveACard();
        e.Step(1.0 / 30);
        w.draw->Draw(engine::ui::LastDrawList(), kWidth, kHeight);
        SDL_RenderPresent(w.renderer);
      });
    }
  }
  double h = MedianUs(headless), s = MedianUs(software), wsw = MedianUs(window_sw), wgl = MedianUs(window_gl);
  state.counters["headless_us"] = h;
  state.counters["software_us"] = s;
  if (!window_sw.empty()) {
    state.counters["window_sw_us"] = wsw;
    state.counters["sw_vs_headless"] = wsw / h;
    state.counters["sw_vs_software"] = wsw / s;
  }
  if (gl) {
    state.counters["window_gl_us"] = wgl;
    state.counters["gl_vs_headless"] = wgl / h;
    state.counters["gl_vs_software"] = wgl / s;
  }
  for (Window& w : windows) {
    w.draw.reset();
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
  }
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BoardFrame)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
