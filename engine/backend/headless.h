#pragma once
// The headless backend: drives an engine's frame loop without a window.

namespace engine {

class Engine;

struct HeadlessRunOptions {
  // Run exactly this many frames with simulated time at the target frame rate (30 fps when the
  // app sets none), as fast as the machine allows; before each frame, all work running off the
  // main thread (engine::BackgroundWork) finishes, so what a run shows does not depend on how busy
  // the machine is. -1 runs in real time until quit.
  int frames = -1;
  // In a simulated run: how long work off the main thread may take before the run is ended with
  // an error (the quit sequence runs, the status is 1).
  double background_work_limit_seconds = 60.0;
};

// Runs frames until the app asks to quit (or the frame count is reached), then the quit sequence.
// Ctrl-C (SIGINT) and SIGTERM ask the app to quit, so the quit sequence still runs. Returns 0, or
// 1 when a simulated run was ended because background work did not finish in time.
int RunHeadless(Engine& engine, const HeadlessRunOptions& options);

}  // namespace engine
