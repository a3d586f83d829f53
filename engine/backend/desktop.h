#pragma once
// The desktop backend: an SDL2 window that runs the same frame loop as the headless backend
// (engine/backend/headless.h) and draws each frame's draw list (engine/backend/sdl_renderer.h).
//
// What the platform reports becomes what the engine reads:
//   - the mouse (left button) and touches: Input::PostMouse* / PostTouch, which the UI's input
//     module turns into pointers; the mouse that SDL makes up from touches is ignored;
//   - keys: Input::PostKey (Escape, and a device's back key, are the back key);
//   - window focus: Engine::SetFocused; minimised and restored: Engine::SetPaused;
//   - the window's drawable size: Screen::SetSize and the orientation (a window taller than wide
//     is portrait); a size the app sets (Screen::SetSize, SetOrientation) resizes the window;
//   - closing the window: Application::Quit, so the quit sequence runs and preferences are saved;
//   - the sound device pulls the mixer (AudioMixer::AttachDevice, Fill from SDL's callback).
// docs/desktop.md has the rules and the failures (no display, no sound device, a lost renderer).

#include <functional>
#include <memory>
#include <string>

#include "engine/backend/software_renderer.h"

namespace engine {

class Engine;

struct DesktopRunOptions {
  // As for the headless backend: exactly this many frames with simulated time at the target
  // frame rate, unpaced (a pause runs none and does not count); -1 runs in real time, paced at
  // the target frame rate, until quit.
  int frames = -1;
  // A simulated run paced at the target frame rate as a real-time one is: each frame still steps
  // exactly one frame's time, but a person (or a test driving the window from outside) sees it
  // at its own speed, and a press of the mouse lasts as many frames as it lasts in real time.
  bool pace_simulated = false;
  // In a simulated run: how long work off the main thread may take before the run is ended with
  // an error (the quit sequence runs, the status is 1).
  double background_work_limit_seconds = 60.0;
  // When the run ends, what the window drew last is read back and written here as a PNG.
  std::string screenshot;
  std::string title = "cardgames";
  // Draw with SDL's software renderer (as under Xvfb); otherwise SDL picks (accelerated first).
  bool software_renderer = false;
  // Called before each turn of the loop reads the window's events (tests feed SDL's event queue
  // from here); the argument counts the turns from 0. A turn runs one frame, or none while the app
  // is paused (minimised): then it only waits, up to a frame's time, for the window's events.
  std::function<void(int frame)> before_frame;
  // Called in the quit sequence with what the window drew last, read back (tests).
  std::function<void(const RgbaImage&)> last_frame;
};

class DesktopWindow {
 public:
  // Opens a window sized to the screen (scaled down to fit the display). None when there is no
  // display or no window can be made: `error` says why, and SDL is left as it was found.
  static std::unique_ptr<DesktopWindow> Open(const DesktopRunOptions& options, std::string* error);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Runs frames until the app quits (or the frame count is reached, or the window is closed),
  // then the quit sequence. Ctrl-C and SIGTERM quit cleanly too. Returns 0, or 1 when the
  // screenshot could not be written, drawing failed for good, or a simulated run was ended
  // because background work did not finish in time.
  int Run(Engine& engine);

  bool HasSound() const;

  struct Impl;

 private:
  explicit DesktopWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a window can be opened here: a desktop session (DISPLAY or WAYLAND_DISPLAY, or an
// SDL_VIDEODRIVER chosen by hand) whose display SDL can reach. `why` gets the reason when not.
bool DisplayAvailable(std::string* why = nullptr);

}  // namespace engine
