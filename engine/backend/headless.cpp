#include "engine/backend/headless.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/background_work.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/quit_signal.h"

namespace engine {

namespace {
std::atomic<bool> g_interrupted{false};
extern "C" void OnSignal(int signal_number) {
  g_interrupted.store(true);
  QuitSignal::Raise(signal_number);  // a script that loops is stopped too
}

double FrameLength() {
  int fps = Application::TargetFrameRate();
  return 1.0 / (fps > 0 ? fps : 30);
}
}  // namespace

int RunHeadless(Engine& engine, const HeadlessRunOptions& options) {
  g_interrupted.store(false);
  QuitSignal::Clear();
  auto old_int = std::signal(SIGINT, OnSignal);
  auto old_term = std::signal(SIGTERM, OnSignal);

  int status = 0;
  if (options.frames >= 0) {
    // Simulated frames are far shorter than real ones: the work that runs in real time (bundle
    // reads, transfers, worker-thread tasks) finishes before each frame, as it would on a machine
    // that keeps up, however long that takes, up to a limit that ends the run with an error.
    for (int i = 0; i < options.frames && !Application::IsQuitRequested() && !g_interrupted.load(); ++i) {
      if (!BackgroundWork::WaitIdle(options.background_work_limit_seconds)) {
        Log::Error("Background work (" + std::to_string(BackgroundWork::Pending()) + " piece(s): bundle reads, "
                   "transfers or worker-thread tasks) is still running after " +
                   std::to_string(static_cast<int>(options.background_work_limit_seconds)) +
                   " s before frame " + std::to_string(i + 1) +
                   "; the simulated run ends here. Look for a transfer or task that never ends.");
        status = 1;
        break;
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
  return status;
}

}  // namespace engine
