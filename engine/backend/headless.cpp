#include "engine/backend/headless.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/background_work.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
std::atomic<bool> g_interrupted{false};
extern "C" void OnSignal(int) { g_interrupted.store(true); }

double FrameLength() {
  int fps = Application::TargetFrameRate();
  return 1.0 / (fps > 0 ? fps : 30);
}
}  // namespace

int RunHeadless(Engine& engine, const HeadlessRunOptions& options) {
  g_interrupted.store(false);
  auto old_int = std::signal(SIGINT, OnSignal);
  auto old_term = std::signal(SIGTERM, OnSignal);

  if (options.frames >= 0) {
    // Simulated frames are far shorter than real ones: let the work that runs in real time (bundle
    // reads, transfers) finish between them, as it would on a machine that keeps up. Work that is
    // still running after a while is left to finish when it does.
    bool wait_for_work = true;
    for (int i = 0; i < options.frames && !Application::IsQuitRequested() && !g_interrupted.load(); ++i) {
      if (wait_for_work && !BackgroundWork::WaitIdle(2.0)) {
        Log::Warning("Background work is still running after 2 s; the simulated frames go on without it.");
        wait_for_work = false;
      }
      engine.Step(FrameLength());
    }
  } else {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!Application::IsQuitRequested() && !g_interrupted.load()) {
      auto frame_start = clock::now();
      engine.Step(std::chrono::duration<double>(frame_start - last).count());
      last = frame_start;
      auto next = frame_start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(FrameLength()));
      std::this_thread::sleep_until(next);
    }
  }
  if (g_interrupted.load()) Log::Info("Interrupted: quitting.");
  engine.Shutdown();

  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  return 0;
}

}  // namespace engine
