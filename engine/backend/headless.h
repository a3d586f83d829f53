#pragma once
// The headless backend: drives an engine's frame loop without a window.

namespace engine {

class Engine;

struct HeadlessRunOptions {
  // Run exactly this many frames with simulated time at the target frame rate (30 fps when the
  // app sets none), as fast as the machine allows; before each frame, work running off the main
  // thread (engine::BackgroundWork) may finish. -1 runs in real time until quit.
  int frames = -1;
};

// Runs frames until the app asks to quit (or the frame count is reached), then the quit sequence.
// Ctrl-C (SIGINT) and SIGTERM ask the app to quit, so the quit sequence still runs. Returns 0.
int RunHeadless(Engine& engine, const HeadlessRunOptions& options);

}  // namespace engine
