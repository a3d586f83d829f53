#include "engine/backend/desktop.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "engine/audio/audio_mixer.h"
#include "engine/backend/sdl_renderer.h"
#include "engine/core/application.h"
#include "engine/core/background_work.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/quit_signal.h"
#include "engine/ui/draw_list.h"

namespace engine {

namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void OnDesktopSignal(int signal_number) {
  g_interrupted.store(true);
  QuitSignal::Raise(signal_number);  // a script that loops is stopped too
}

// The same frame length as the headless backend: the target frame rate, 30 fps when none is set.
double FrameLength() {
  int fps = Application::TargetFrameRate();
  return 1.0 / (fps > 0 ? fps : 30);
}

extern "C" void FillFromMixer(void*, Uint8* stream, int len) {
  AudioMixer::Get().Fill(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / (sizeof(float) * AudioMixer::kChannels));
}

// The sound library's own error lines: when the desktop's sound library (ALSA's) finds no device
// it prints its reasons on standard error while SDL looks for a device, before the app says "No
// sound device" itself. Its error handler is set to one that prints nothing while SDL's audio runs
// (SDL loads the same library; where it is not installed there is nothing to quiet).
extern "C" void IgnoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

class QuietSoundLibrary {
 public:
  void Start() {
    if (library_) return;
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    set_handler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (set_handler_) set_handler_(&IgnoreSoundLibraryError);
  }
  // After SDL's audio has ended.
  void Stop() {
    if (!library_) return;
    if (set_handler_) set_handler_(nullptr);  // the library's own handler again
    dlclose(library_);
    library_ = nullptr;
    set_handler_ = nullptr;
  }

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* library_ = nullptr;
  SetHandler set_handler_ = nullptr;
};

// SDL's video (and events) for the life of one window; SDL is left as it was found. Only a
// desktop session counts as a display: SDL could also take over a text console's screen.
bool StartVideo(std::string* why) {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    if (why) *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C is ours: it runs the quit sequence
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that gives the window the focus is a click, as a tap on a phone is: SDL would drop a
  // press that comes within 10 ms of the window gaining the focus (the click a window manager
  // focuses the window with, or any click right after the window opens).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  return true;
}

// Ends what StartVideo began; when nothing of SDL is left running, SDL itself (its desktop-bus
// connection included), so that nothing is left behind.
void StopVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

std::optional<KeyCode> MapKey(const SDL_Keysym& k) {
  if (k.scancode == SDL_SCANCODE_AC_BACK) return KeyCode::Escape;  // a device's back key
  SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - SDLK_0));
  switch (c) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_MENU:
    case SDLK_APPLICATION: return KeyCode::Menu;
    default: return std::nullopt;
  }
}

// A window size of the given shape that fits 90% of the display's usable area (never larger
// than asked).
void FitToDisplay(int display, int& w, int& h) {
  w = std::max(1, w);
  h = std::max(1, h);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  double scale = std::min({1.0, 0.9 * usable.w / w, 0.9 * usable.h / h});
  w = std::max(1, static_cast<int>(std::lround(w * scale)));
  h = std::max(1, static_cast<int>(std::lround(h * scale)));
}

}  // namespace

bool DisplayAvailable(std::string* why) {
  if (!StartVideo(why)) return false;
  StopVideo();
  return true;
}

struct DesktopWindow::Impl {
  DesktopRunOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlDrawListRenderer> draw;
  SDL_AudioDeviceID audio = 0;
  bool audio_subsystem = false;
  QuietSoundLibrary quiet_sound;

  bool minimised = false;
  bool redraw = true;         // the window's contents must be drawn again (shown, exposed, resized)
  bool failed = false;        // drawing failed for good: the run ends with status 1
  bool zero_logged = false;   // a 0 x 0 window was reported once
  int screen_w = 0, screen_h = 0;  // the size last given to the screen
  int shown_w = 0, shown_h = 0;    // the output size of the frame last presented
  // The window's size (window coordinates) when the app last turned the screen away from portrait
  // or landscape: turning it back gives the window that size again.
  struct Size {
    int w = 0, h = 0;
  };
  Size portrait, landscape;
  std::map<SDL_FingerID, int> fingers;
  int next_finger = 0;

  ~Impl() {
    CloseSound();
    draw.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    StopVideo();
  }

  bool MakeRenderer(std::string* error) {
    Uint32 flags = options.software_renderer ? SDL_RENDERER_SOFTWARE : 0;
    renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer && !options.software_renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
      if (error) *error = SDL_GetError();
      return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) Log::InfoF("Window: drawing with SDL's '{0}' renderer.", info.name);
    return true;
  }

  // The renderer was lost (or refuses to draw): a new one, with every texture uploaded again.
  bool RemakeRenderer() {
    if (draw) draw->Reset(nullptr);
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    std::string error;
    if (!MakeRenderer(&error)) {
      Log::ErrorF("Window: the renderer was lost and cannot be made again ({0}). The app quits; its preferences "
                  "are saved. Run it again, or with --headless.", error);
      return false;
    }
    draw->Reset(renderer);
    redraw = true;
    Log::Warning("Window: the renderer was lost; a new one draws from now on.");
    return true;
  }

  void OpenSound() {
    quiet_sound.Start();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::WarningF("No sound device: {0}. The app runs without sound.", SDL_GetError());
      quiet_sound.Stop();
      return;
    }
    audio_subsystem = true;
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = 1024;
    want.callback = FillFromMixer;
    SDL_AudioSpec have{};
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device takes
    if (audio == 0) {
      Log::WarningF("No sound device: {0}. The app runs without sound.", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audio_subsystem = false;
      quiet_sound.Stop();
      return;
    }
    AudioMixer::Get().AttachDevice();
    SDL_PauseAudioDevice(audio, 0);
  }

  void CloseSound() {
    if (audio != 0) {
      SDL_CloseAudioDevice(audio);  // the callback has returned for good after this
      audio = 0;
      if (Engine::Current()) AudioMixer::Get().DetachDevice();
    }
    if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem = false;
    quiet_sound.Stop();
  }

  void OutputSize(int& w, int& h) const {
    w = h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) != 0) w = h = 0;
  }

  // The screen follows the window's drawable size; a 0 x 0 window keeps the last size.
  void ScreenFromWindow() {
    int w = 0, h = 0;
    OutputSize(w, h);
    if (w <= 0 || h <= 0) {
      if (!zero_logged) Log::Info("Window: the window has no area; drawing waits until it has one again.");
      zero_logged = true;
      return;
    }
    zero_logged = false;
    if (w == screen_w && h == screen_h) return;
    screen_w = w;
    screen_h = h;
    Screen::SetSize(w, h);
    Screen::SetOrientation(h >= w ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
    screen_w = Screen::Width();
    screen_h = Screen::Height();
  }

  // A size the app gave the screen during the frame becomes the window's, scaled down to fit the
  // display as the first size was (a portrait screen turned landscape on a portrait display); the
  // screen then takes the window's size. A screen turned back to a shape the window has had gets
  // the window's size of then (after a landscape game, the portrait window it left).
  void WindowFromScreen() {
    int sw = Screen::Width(), sh = Screen::Height();
    if (sw == screen_w && sh == screen_h) return;
    if (sw <= 0 || sh <= 0) return;
    const bool was_portrait = screen_h >= screen_w;
    const bool turned = sw == screen_h && sh == screen_w && (sh >= sw) != was_portrait;
    screen_w = sw;
    screen_h = sh;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    OutputSize(ow, oh);
    double ratio = (ow > 0 && ww > 0) ? static_cast<double>(ow) / ww : 1.0;
    int w = static_cast<int>(std::lround(sw / ratio)), h = static_cast<int>(std::lround(sh / ratio));
    if (turned) {
      if (ww > 0 && wh > 0) (was_portrait ? portrait : landscape) = Size{ww, wh};
      const Size& before = was_portrait ? landscape : portrait;
      if (before.w > 0) {
        w = before.w;
        h = before.h;
      }
    }
    FitToDisplay(SDL_GetWindowDisplayIndex(window), w, h);
    SDL_SetWindowSize(window, w, h);
  }

  // A point in window coordinates as a screen point (pixels, origin bottom-left): the centre of
  // the pixel it names.
  Vector2 ToScreen(double x, double y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return {0, 0};
    double sx = static_cast<double>(Screen::Width()) / ww, sy = static_cast<double>(Screen::Height()) / wh;
    return {static_cast<float>((x + 0.5) * sx), static_cast<float>(Screen::Height() - (y + 0.5) * sy)};
  }

  int FingerId(SDL_FingerID f, bool release) {
    auto it = fingers.find(f);
    int id = 0;
    if (it == fingers.end()) {
      id = next_finger++;
      if (!release) fingers.emplace(f, id);
    } else {
      id = it->second;
      if (release) fingers.erase(it);
    }
    if (fingers.empty()) next_finger = 0;
    return id;
  }

  void HandleWindowEvent(Engine& engine, const SDL_WindowEvent& e) {
    switch (e.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SetFocused(true); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: engine.SetFocused(false); break;
      case SDL_WINDOWEVENT_MINIMIZED:
        minimised = true;
        engine.SetPaused(true);
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_SHOWN:
        redraw = true;
        if (minimised) {
          minimised = false;
          engine.SetPaused(false);
        }
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED: redraw = true; break;
      case SDL_WINDOWEVENT_CLOSE: Application::Quit(); break;
      default: break;
    }
  }

  // The window's events since the last frame, as the engine's input and application events.
  void PumpEvents(Engine& engine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: Application::Quit(); break;
        case SDL_WINDOWEVENT: HandleWindowEvent(engine, e.window); break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID) Input::PostMouseMove(ToScreen(e.motion.x, e.motion.y));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          if (e.button.which == SDL_TOUCH_MOUSEID) break;
          int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                     : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
          if (button >= 0) Input::PostMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, ToScreen(e.button.x, e.button.y));
          break;
        }
        case SDL_MOUSEWHEEL: {
          if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
          const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
          Input::PostMouseScroll({static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
          break;
        }
        case SDL_TEXTINPUT: Input::PostText(e.text.text); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          bool up = e.type == SDL_FINGERUP;
          int id = FingerId(e.tfinger.fingerId, up);
          int ww = 0, wh = 0;
          SDL_GetWindowSize(window, &ww, &wh);
          Vector2 p = ToScreen(e.tfinger.x * ww - 0.5, e.tfinger.y * wh - 0.5);
          Input::PostTouch(id, e.type == SDL_FINGERDOWN ? TouchPhase::Began : up ? TouchPhase::Ended : TouchPhase::Moved, p);
          break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (e.key.repeat == 0) {
            if (auto k = MapKey(e.key.keysym)) Input::PostKey(*k, e.type == SDL_KEYDOWN);
          }
          break;
        case SDL_RENDER_DEVICE_RESET:
          if (!RemakeRenderer()) {
            failed = true;
            Application::Quit();
          }
          break;
        default: break;
      }
    }
    ScreenFromWindow();
  }

  // Draws the frame's list; false when even a new renderer cannot draw it.
  bool DrawOnce() {
    int ow = 0, oh = 0;
    OutputSize(ow, oh);
    if (minimised || ow <= 0 || oh <= 0) return true;
    const ui::DrawList& list = ui::LastDrawList();
    int sw = std::max(1, Screen::Width()), sh = std::max(1, Screen::Height());
    // Until the window takes a size the app asked for, the screen is scaled into it.
    SDL_RenderSetScale(renderer, static_cast<float>(ow) / sw, static_cast<float>(oh) / sh);
    bool ok = draw->Draw(list, sw, sh);
    SDL_RenderSetScale(renderer, 1, 1);
    return ok;
  }

  void DrawFrame() {
    if (!renderer) return;
    // A frame like the one the window shows is neither drawn nor presented again: an idle window
    // costs next to nothing.
    int ow = 0, oh = 0;
    OutputSize(ow, oh);
    if (minimised || ow <= 0 || oh <= 0) return;
    if (!redraw && ow == shown_w && oh == shown_h &&
        draw->ShowsAlready(ui::LastDrawList(), std::max(1, Screen::Width()), std::max(1, Screen::Height()))) {
      return;
    }
    bool ok = DrawOnce();
    if (!ok) {
      Log::WarningF("Window: drawing failed: {0}.", SDL_GetError());
      ok = RemakeRenderer() && DrawOnce();
      if (!ok) {
        failed = true;
        Application::Quit();
        return;
      }
    }
    SDL_RenderPresent(renderer);
    redraw = false;
    shown_w = ow;
    shown_h = oh;
  }

  // What the window draws for the last frame, read back (drawn again, not presented).
  RgbaImage ReadLastFrame() {
    if (!renderer || !DrawOnce()) return RgbaImage();
    redraw = true;  // drawn but not presented
    int ow = 0, oh = 0;
    OutputSize(ow, oh);
    return draw->ReadBack(ow, oh);
  }
};

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopWindow::~DesktopWindow() = default;

std::unique_ptr<DesktopWindow> DesktopWindow::Open(const DesktopRunOptions& options, std::string* error) {
  std::string why;
  if (!StartVideo(&why)) {
    if (error) *error = "no display: " + why;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  // The screen's size, scaled down to fit the display's usable area.
  int w = Screen::Width(), h = Screen::Height();
  FitToDisplay(0, w, h);
  impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl->window) {
    if (error) *error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  if (!impl->MakeRenderer(&why)) {
    if (error) *error = "cannot draw in a window (" + why + ")";
    return nullptr;
  }
  impl->draw = std::make_unique<SdlDrawListRenderer>(impl->renderer);
  impl->ScreenFromWindow();
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
}

bool DesktopWindow::HasSound() const { return impl_->audio != 0; }

int DesktopWindow::Run(Engine& engine) {
  Impl& m = *impl_;
  g_interrupted.store(false);
  QuitSignal::Clear();
  auto old_int = std::signal(SIGINT, OnDesktopSignal);
  auto old_term = std::signal(SIGTERM, OnDesktopSignal);
  m.OpenSound();
  m.ScreenFromWindow();

  // The screenshot is taken in the quit sequence, as headless: the last frame's list is whole.
  bool screenshot_failed = false;
  Event<>::Handler on_quit = [&] {
    if (m.options.screenshot.empty() && !m.options.last_frame) return;
    RgbaImage image = m.ReadLastFrame();
    if (m.options.last_frame) m.options.last_frame(image);
    if (!m.options.screenshot.empty()) {
      if (WritePng(image, m.options.screenshot)) {
        Log::Info("Screenshot written to " + m.options.screenshot + ".");
      } else {
        screenshot_failed = true;
      }
    }
  };
  Application::Quitting() += on_quit;

  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  int status = 0;
  int stepped = 0;  // frames run; a paused turn runs none
  for (int turn = 0; m.options.frames < 0 || stepped < m.options.frames; ++turn) {
    if (m.options.before_frame) m.options.before_frame(turn);
    m.PumpEvents(engine);
    if (Application::IsQuitRequested() || g_interrupted.load()) break;
    auto frame_start = clock::now();
    if (Application::IsPaused()) {
      // A paused app runs no frames (the mixer is silent meanwhile): the window only looks at its
      // events once a frame's time. In real time the first frame after the pause has the time
      // away as its step, which the engine caps as any long frame.
      std::this_thread::sleep_until(frame_start + std::chrono::duration_cast<clock::duration>(
                                                      std::chrono::duration<double>(FrameLength())));
      continue;
    }
    if (m.options.frames >= 0) {
      // As headless: the work running off the main thread finishes before each simulated frame.
      if (!BackgroundWork::WaitIdle(m.options.background_work_limit_seconds)) {
        Log::Error("Background work (" + std::to_string(BackgroundWork::Pending()) + " piece(s): bundle reads, "
                   "transfers or worker-thread tasks) is still running after " +
                   std::to_string(static_cast<int>(m.options.background_work_limit_seconds)) + " s before frame " +
                   std::to_string(stepped + 1) + "; the simulated run ends here. Look for a transfer or task that never ends.");
        status = 1;
        break;
      }
      engine.Step(FrameLength());
    } else {
      engine.Step(std::chrono::duration<double>(frame_start - last).count());
      last = frame_start;
    }
    ++stepped;
    m.WindowFromScreen();
    m.DrawFrame();
    if (Application::IsQuitRequested() || g_interrupted.load()) break;
    if (m.options.frames < 0 || m.options.pace_simulated) {
      // Paced, not spun: the rest of the frame's time is slept.
      std::this_thread::sleep_until(frame_start + std::chrono::duration_cast<clock::duration>(
                                                      std::chrono::duration<double>(FrameLength())));
    }
  }
  if (g_interrupted.load()) Log::Info("Interrupted: quitting.");
  engine.Shutdown();
  Application::Quitting() -= on_quit;
  m.CloseSound();

  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  return (status != 0 || screenshot_failed || m.failed) ? 1 : 0;
}

}  // namespace engine
