// The desktop backend. Without a display: SDL's renderer draws a real canvas into a surface and
// matches the software renderer; textures are uploaded once and again only when they change or
// go. Under Xvfb (started by the test; skipped when it is not installed): the window runs the
// frame loop, a click sent through the X server by the test presses a button, and what the
// window drew, read back, matches the software renderer's image of the same frame; the window's
// failures (no display, a lost renderer, a 0 x 0 window, closing mid-run) end well.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/assets/asset.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/backend/desktop.h"
#include "engine/backend/sdl_renderer.h"
#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_place.h"

#include <X11/Xlib.h>
#undef None  // X's; the UI has enumerators of that name

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace engine {
namespace {

// How far two images of the same size are apart: the share of pixels whose colour differs by
// more than `tolerance` in a channel.
double DifferentShare(const RgbaImage& a, const RgbaImage& b, int tolerance = 16) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int{a.pixels[i + c]} - int{b.pixels[i + c]}) > tolerance) {
        ++differ;
        break;
      }
    }
  }
  return static_cast<double>(differ) / (a.pixels.size() / 4);
}

using testing_support::PlaceAt;

// A screen of everything the draw list carries: a textured image, a text, a clipped image under
// a rectangle mask, and a half-transparent group; plus a button that turns green when clicked.
struct TestScreen {
  Texture2D texture{"quadrants", 2, 2};
  ui::Image* button_image = nullptr;
  Rect button_rect{20, 20, 80, 40};
  int clicks = 0;

  void Build() {
    texture.SetFilterMode(FilterMode::Point);
    texture.SetPixels({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    GameObject* canvas = ui::UiObject("Canvas");
    canvas->AddComponent<ui::Canvas>();
    Transform* root = canvas->GetTransform();
    PlaceAt("Quadrants", root, {10, 100, 40, 40})->AddComponent<ui::RawImage>()->SetTexture(&texture);
    auto* text = PlaceAt("Text", root, {60, 100, 100, 40})->AddComponent<ui::Text>();
    text->SetText("Hello");
    text->SetFontSize(20);
    text->SetColor(Color::White());
    GameObject* mask = PlaceAt("Mask", root, {10, 150, 30, 30});
    mask->AddComponent<ui::RectMask2D>();
    PlaceAt("Clipped", mask->GetTransform(), {-10, -10, 60, 60})->AddComponent<ui::Image>()->SetColor({1, 1, 0, 1});
    GameObject* group = PlaceAt("Group", root, {50, 150, 40, 30});
    group->AddComponent<ui::CanvasGroup>()->SetAlpha(0.5f);
    PlaceAt("Faded", group->GetTransform(), {0, 0, 40, 30})->AddComponent<ui::Image>()->SetColor({1, 1, 1, 1});

    GameObject* button_go = PlaceAt("Button", root, button_rect);
    button_image = button_go->AddComponent<ui::Image>();
    button_image->SetColor({0.5f, 0.1f, 0.1f, 1});
    auto* button = button_go->AddComponent<ui::Button>();
    button->SetTransition(ui::Transition::None);
    button->onClick.AddListener([this] {
      ++clicks;
      button_image->SetColor({0.1f, 0.8f, 0.2f, 1});
    });
  }
};

class SdlRendererTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    Screen::SetSize(kWidth, kHeight);
  }
  void TearDown() override {
    draw_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  static constexpr int kWidth = 200, kHeight = 220;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlDrawListRenderer> draw_;
};

TEST_F(SdlRendererTest, DrawsWhatTheSoftwareRendererDraws) {
  TestScreen screen;
  screen.Build();
  Frames(3);
  // SDL's software renderer: the frame is ours, pixel for pixel.
  draw_ = std::make_unique<SdlDrawListRenderer>(renderer_);
  EXPECT_TRUE(draw_->DrawsInSoftware());
  ASSERT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
  RgbaImage drawn = draw_->ReadBack(kWidth, kHeight);
  RgbaImage expected = RenderDrawList(ui::LastDrawList(), kWidth, kHeight);
  ASSERT_EQ(drawn.width, kWidth);
  EXPECT_EQ(DifferentShare(drawn, expected, 0), 0.0);

  // Spot checks, y from the top: a quadrant texel, the clip edge, the group's half alpha.
  EXPECT_EQ(drawn.At(15, kHeight - 1 - 135), (Color32{255, 0, 0, 255}));   // top-left quadrant: red
  EXPECT_EQ(drawn.At(25, kHeight - 1 - 165), (Color32{255, 255, 0, 255}));  // inside the mask
  EXPECT_EQ(drawn.At(5, kHeight - 1 - 165), (Color32{0, 0, 0, 255}));       // clipped away
  Color32 faded = drawn.At(70, kHeight - 1 - 165);
  EXPECT_NEAR(faded.r, 128, 2);

  // A frame like the last is not drawn again, but a change to the list or to a texture's pixels
  // shows in the next one.
  auto top_left_texel = [&] {
    EXPECT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
    return draw_->ReadBack(kWidth, kHeight).At(15, kHeight - 1 - 135);
  };
  Frame();
  EXPECT_EQ(top_left_texel(), (Color32{255, 0, 0, 255}));
  ASSERT_TRUE(screen.texture.SetPixels({0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
  Frame();
  EXPECT_EQ(top_left_texel(), (Color32{0, 0, 255, 255}));
  screen.button_image->SetColor({0, 0, 1, 1});
  Frame();
  ASSERT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
  EXPECT_EQ(draw_->ReadBack(kWidth, kHeight).At(30, kHeight - 1 - 30), (Color32{0, 0, 255, 255}));
}

TEST_F(SdlRendererTest, TexturesAreUploadedOnceAndAgainOnlyWhenTheyChangeOrGo) {
  Texture2D* texture = Texture2D::Create("t", 1, 1, FilterMode::Point);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->SetPixels({255, 0, 0, 255}));
  GameObject* canvas = ui::UiObject("Canvas");
  canvas->AddComponent<ui::Canvas>();
  PlaceAt("Image", canvas->GetTransform(), {0, 0, 10, 10})->AddComponent<ui::RawImage>()->SetTexture(texture);
  draw_ = std::make_unique<SdlDrawListRenderer>(renderer_, SdlDrawListRenderer::Mode::kTriangles);
  for (int i = 0; i < 3; ++i) {
    Frame();
    ASSERT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
  }
  EXPECT_EQ(draw_->Uploads(), 1u);
  EXPECT_EQ(draw_->TextureCount(), 1u);

  ASSERT_TRUE(texture->SetPixels({0, 0, 255, 255}));
  Frame();
  ASSERT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
  EXPECT_EQ(draw_->Uploads(), 2u);
  EXPECT_EQ(draw_->ReadBack(kWidth, kHeight).At(5, kHeight - 5), (Color32{0, 0, 255, 255}));

  Destroy(canvas);
  Resources::UnloadAsset(texture);
  Frame();
  ASSERT_TRUE(draw_->Draw(ui::LastDrawList(), kWidth, kHeight));
  EXPECT_EQ(draw_->TextureCount(), 0u);
}

// --- Under Xvfb ---------------------------------------------------------------------------------

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path p = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
    start = end + 1;
  }
  return {};
}

// An X server of the test's own, on a display number it picks; stopped when the object goes.
class Xvfb {
 public:
  bool Start(std::string* why) {
    std::string program = FindProgram("Xvfb");
    if (program.empty()) {
      *why = "Xvfb is not installed (scripts/install-deps.sh installs the xvfb package)";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "no pipe";
      return false;
    }
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {program, "-displayfd", fd, "-screen", "0", "640x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server writes to none of the test's outputs (a test runner waits for those to close),
    // and it ends with the test even when the test is ended abruptly (a sanitizer that halts).
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      *why = "cannot start Xvfb";
      return false;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      *why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class WindowTest : public testing_support::EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Opens the window. SDL keeps a few hundred bytes for good when its video starts (its desktop
  // bus connection, libraries it loads and unloads; a five-line program that only starts and
  // quits SDL shows the same): the leak checker is told to ignore what SDL allocates there.
  static std::unique_ptr<DesktopWindow> OpenWindow(const DesktopRunOptions& options, std::string* error) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler sdl_keeps_these;
#endif
    return DesktopWindow::Open(options, error);
  }
  // Runs the window (SDL's sound device starts there) and closes it (SDL quits), likewise.
  static int RunAndClose(std::unique_ptr<DesktopWindow>& window, Engine& engine) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler sdl_keeps_these;
#endif
    int status = window->Run(engine);
    window.reset();
    return status;
  }

  void SetUp() override {
    std::string why;
    if (!xvfb_.Start(&why)) GTEST_SKIP() << why;
    const char* old = std::getenv("DISPLAY");
    if (old) old_display_ = old;
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a sound device that is always there
    Screen::SetSize(200, 220);
  }
  void TearDown() override {
    TearDownX();
    if (old_display_) setenv("DISPLAY", old_display_->c_str(), 1);
    else unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
  }

  // Feeds SDL's event queue as the windowing system would: a mouse event at a window point.
  static void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    SDL_Window* w = SDL_GetMouseFocus();
    if (!w) w = SDL_GetKeyboardFocus();
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = w ? SDL_GetWindowID(w) : 1;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = w ? SDL_GetWindowID(w) : 1;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  // The app's window on the X server, found by a connection of the test's own: the root's child
  // with the window's title (there is no window manager).
  Window AppWindow() {
    if (!x_) x_ = XOpenDisplay(xvfb_.Display().c_str());
    if (!x_) return 0;
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr, found = 0;
    unsigned int n = 0;
    XQueryTree(x_, root, &root, &parent, &children, &n);
    for (unsigned int i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(x_, children[i], &name) && name) {
        if (std::string(name) == DesktopRunOptions{}.title) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  // Sends a pointer event to the app's window through the X server, as a user's mouse would. A
  // press first gives the window the focus, as a window manager does with the window clicked.
  void SendX(int type, int x, int y) {
    Window target = AppWindow();
    ASSERT_NE(target, 0u) << "the app's window is not on the X server";
    Window root = DefaultRootWindow(x_);
    if (type == ButtonPress) {
      XSetInputFocus(x_, PointerRoot, RevertToPointerRoot, CurrentTime);
      XSetInputFocus(x_, target, RevertToParent, CurrentTime);
    }
    XEvent e{};
    e.type = type;
    long mask = 0;
    if (type == MotionNotify) {
      e.xmotion = XMotionEvent{MotionNotify, 0, True, x_, target, root, 0, CurrentTime, x, y, x, y, 0, NotifyNormal, True};
      mask = PointerMotionMask;
    } else {
      e.xbutton = XButtonEvent{type, 0, True, x_, target, root, 0, CurrentTime, x, y, x, y,
                               static_cast<unsigned int>(type == ButtonRelease ? Button1Mask : 0), Button1, True};
      mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }
    XSendEvent(x_, target, True, mask, &e);
    XSync(x_, False);  // the server has it (and has passed it on) when this returns
  }
  // Minimises or restores the window as a window manager does: it unmaps the window (or maps it).
  void MinimiseX(bool minimise) {
    Window target = AppWindow();
    ASSERT_NE(target, 0u) << "the app's window is not on the X server";
    if (minimise) XUnmapWindow(x_, target);
    else XMapWindow(x_, target);
    XSync(x_, False);
  }
  // The window's size as the X server has it.
  std::pair<int, int> SizeX() {
    XWindowAttributes a{};
    Window target = AppWindow();
    if (!target || !XGetWindowAttributes(x_, target, &a)) return {0, 0};
    return {a.width, a.height};
  }
  void TearDownX() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
  }
  Display* x_ = nullptr;

  static void PushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  }

  Xvfb xvfb_;
  std::optional<std::string> old_display_;
};

// With SDL's software renderer (as under a plain X server) and with an accelerated one (Mesa's
// software OpenGL under Xvfb, when installed), which draws the list's triangles and glyphs itself.
TEST_P(WindowTest, AClickInTheWindowPressesTheButtonAndTheWindowShowsWhatTheSoftwareRendererDraws) {
  TestScreen screen;
  screen.Build();
  DesktopRunOptions options;
  options.frames = 12;
  options.software_renderer = GetParam();
  options.screenshot = (dir_.Path() / "window.png").string();
  // The button's centre, in window coordinates (y from the top).
  const int cx = static_cast<int>(screen.button_rect.x + screen.button_rect.width / 2);
  const int cy = 220 - static_cast<int>(screen.button_rect.y + screen.button_rect.height / 2);
  bool device_pulls = false;
  options.before_frame = [&](int frame) {
    if (frame == 1) device_pulls = AudioMixer::Get().HasDevice();
    if (frame == 3) SendX(MotionNotify, cx, cy);
    if (frame == 4) SendX(ButtonPress, cx, cy);
    if (frame == 5) SendX(ButtonRelease, cx, cy);
    if (frame == 7) {  // a lost renderer
      SDL_Event reset{};
      reset.type = SDL_RENDER_DEVICE_RESET;
      SDL_PushEvent(&reset);
    }
  };
  RgbaImage window_image, software_image;
  options.last_frame = [&](const RgbaImage& image) {
    window_image = image;
    software_image = RenderDrawList(ui::LastDrawList(), Screen::Width(), Screen::Height());
  };
  std::string error;
  auto window = OpenWindow(options, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_EQ(Screen::Width(), 200);
  ASSERT_EQ(Screen::Height(), 220);
  EXPECT_EQ(RunAndClose(window, *engine_), 0);
  EXPECT_TRUE(device_pulls) << "the sound device pulls the mixer";
  EXPECT_FALSE(AudioMixer::Get().HasDevice()) << "the null device is back after the run";

  EXPECT_EQ(screen.clicks, 1);
  ASSERT_EQ(window_image.width, 200);
  ASSERT_EQ(window_image.height, 220);
  EXPECT_LT(DifferentShare(window_image, software_image), 0.01);
  Color32 button = window_image.At(cx, cy);
  EXPECT_NEAR(button.g, 204, 2) << "the button shows its clicked colour";
  EXPECT_TRUE(std::filesystem::exists(options.screenshot));
  EXPECT_TRUE(log_.Contains("the renderer was lost; a new one draws"));
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SdlSoftware" : "Accelerated"; });

using WindowEventsTest = WindowTest;

TEST_F(WindowEventsTest, ClosingTheWindowMidRunQuitsWithPreferencesSavedAndMinimisingPauses) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // no sound device
  DesktopRunOptions options;
  options.frames = 1000;
  options.software_renderer = true;
  std::vector<bool> pauses;
  Application::PauseChanged() += [&](bool p) { pauses.push_back(p); };
  options.before_frame = [&](int frame) {
    if (frame == 2) PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    if (frame == 4) PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    if (frame == 6) {
      PlayerPrefs::SetInt("closed", 1);
      PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    }
  };
  std::string error;
  auto window = OpenWindow(options, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_EQ(RunAndClose(window, *engine_), 0);
  EXPECT_EQ(Time::FrameCount(), 4) << "turns 2 and 3, paused, run no frame";
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "No sound device")) << "and the app runs without sound";
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("closed", 0), 1);
}

// Minimised through the X server for a second of real time, as a window manager minimises: no
// frame runs, the game's clock stands still and the mixer gives silence; restored, the first frame
// steps no more than the engine's longest frame, and the sound is back.
TEST_F(WindowEventsTest, AMinimisedAppRunsNoFramesAndIsSilent) {
  struct GameClock : Component {
    double seconds = 0;
    void Update() override { seconds += Time::DeltaTime(); }
  };
  auto* clock = GameObject::Create("Clock")->AddComponent<GameClock>();
  GameObject::Create("Listener")->AddComponent<AudioListener>();
  auto tone = AudioClip::Create("tone", 1, 44100, std::vector<float>(44100, 0.5f));
  auto* source = GameObject::Create("Music")->AddComponent<AudioSource>();
  source->SetClip(tone.get());
  source->SetLoop(true);
  source->Play();
  // What the mixer gives a device now: the loudest sample of a pull.
  auto pull = [] {
    std::vector<float> buffer(256 * AudioMixer::kChannels);
    AudioMixer::Get().Fill(buffer.data(), 256);
    float loudest = 0;
    for (float v : buffer) loudest = std::max(loudest, std::abs(v));
    return loudest;
  };

  DesktopRunOptions options;  // real time
  options.software_renderer = true;
  using Wall = std::chrono::steady_clock;
  const auto deadline = Wall::now() + std::chrono::seconds(30);
  Wall::time_point minimised_at;
  enum { kPlaying, kMinimising, kMinimised, kRestoring, kRestored } phase = kPlaying;
  std::int64_t frames_at_pause = -1;
  double clock_at_pause = 0, clock_after_resume = -1, first_step = 0;
  float heard_before = 0, heard_while_paused = 0, heard_after = 0;
  int paused_turns = 0;
  bool frames_while_paused = false;
  options.before_frame = [&](int) {
    if (Wall::now() > deadline) Application::Quit();
    switch (phase) {
      case kPlaying:
        if (Time::FrameCount() < 3) return;
        heard_before = pull();
        MinimiseX(true);
        phase = kMinimising;
        return;
      case kMinimising:
        if (!Application::IsPaused()) return;
        frames_at_pause = Time::FrameCount();
        clock_at_pause = clock->seconds;
        minimised_at = Wall::now();
        phase = kMinimised;
        return;
      case kMinimised:
        ++paused_turns;
        if (Time::FrameCount() != frames_at_pause) frames_while_paused = true;
        heard_while_paused = std::max(heard_while_paused, pull());
        if (Wall::now() - minimised_at < std::chrono::seconds(1)) return;
        MinimiseX(false);
        phase = kRestoring;
        return;
      case kRestoring:
        if (Application::IsPaused()) {
          if (Time::FrameCount() != frames_at_pause) frames_while_paused = true;
          return;
        }
        // Restored in the last turn, which ran the first frame since.
        EXPECT_EQ(Time::FrameCount(), frames_at_pause + 1);
        clock_after_resume = clock->seconds;
        first_step = Time::UnscaledDeltaTime();
        phase = kRestored;
        return;
      case kRestored:
        if (Time::FrameCount() < frames_at_pause + 4) return;
        heard_after = pull();
        Application::Quit();
        return;
    }
  };
  std::string error;
  auto window = OpenWindow(options, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_EQ(RunAndClose(window, *engine_), 0);
  ASSERT_EQ(phase, kRestored) << "the window was not minimised and restored in time";
  EXPECT_GT(paused_turns, 0);
  EXPECT_FALSE(frames_while_paused) << "a paused app runs no frames";
  EXPECT_FLOAT_EQ(heard_before, 0.5f);
  EXPECT_EQ(heard_while_paused, 0.0f) << "the mixer is silent while the app is paused";
  EXPECT_FLOAT_EQ(heard_after, 0.5f);
  // A second away: the first frame after it steps the engine's longest frame, no more.
  EXPECT_FLOAT_EQ(first_step, Time::MaximumDeltaTime());
  EXPECT_NEAR(clock_after_resume - clock_at_pause, Time::MaximumDeltaTime(), 1e-6);
}

// A screen the app turns landscape and back: the window turns with it (scaled to fit the
// display), and back in portrait it has the size it had before, not the landscape one turned.
TEST_F(WindowEventsTest, TurningTheScreenBackGivesTheWindowItsSizeOfBefore) {
  Screen::SetSize(540, 960);  // on the 640 x 800 display: a 405 x 720 window
  DesktopRunOptions options;
  options.frames = 2000;  // a bound; the run quits when the window is back
  options.software_renderer = true;
  std::pair<int, int> first, turned, back;
  // Each step waits until the screen has taken the window's size.
  auto settled = [&](bool landscape) {
    auto size = SizeX();
    return (Screen::Width() > Screen::Height()) == landscape && size == std::pair{Screen::Width(), Screen::Height()};
  };
  options.before_frame = [&](int frame) {
    if (frame == 1) {
      first = SizeX();
      Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
    } else if (frame > 1 && turned.first == 0 && settled(true)) {
      turned = SizeX();
      Screen::SetOrientation(ScreenOrientation::Portrait);
    } else if (turned.first != 0 && settled(false)) {
      back = SizeX();
      Application::Quit();
    }
  };
  std::string error;
  auto window = OpenWindow(options, &error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_EQ(RunAndClose(window, *engine_), 0);
  EXPECT_EQ(first, (std::pair<int, int>{405, 720}));
  EXPECT_EQ(turned, (std::pair<int, int>{576, 324})) << "landscape, fitted to the display";
  EXPECT_EQ(back, first) << "back in portrait: the window's size of before";
  EXPECT_EQ(Screen::Width(), 405);
  EXPECT_EQ(Screen::Height(), 720);
}

// Without a sound device (no such driver; the desktop's sound library finding no card) the one
// line about it is the app's warning: nothing of the sound library's own reaches standard error.
TEST_F(WindowEventsTest, WithoutASoundDeviceOnlyTheAppSaysSo) {
  for (const char* driver : {"no-such-driver", "alsa"}) {
    SCOPED_TRACE(driver);
    log_.Clear();
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("ALSA_CARD", "NoSuchCard", 1);  // no card, even on a machine that has one
    const std::filesystem::path err = dir_.Path() / (std::string(driver) + ".stderr");
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
    DesktopRunOptions options;
    options.frames = 3;
    options.software_renderer = true;
    std::string error;
    auto window = OpenWindow(options, &error);
    bool sound = false;
    int status = -1;
    if (window) {
      sound = window->HasSound();
      status = RunAndClose(window, *engine_);
    }
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    unsetenv("ALSA_CARD");
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(sound);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "No sound device")) << "and the app runs without sound";
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ALSA"), std::string::npos) << text;
    Restart();
    Screen::SetSize(200, 220);
  }
}

using DesktopWithoutDisplay = testing_support::EngineTest;

TEST_F(DesktopWithoutDisplay, OpeningSaysThereIsNoDisplay) {
  // The variables that name a display, put back when the test ends.
  struct Unset {
    std::string name;
    std::optional<std::string> value;
    explicit Unset(std::string n) : name(std::move(n)) {
      if (const char* v = std::getenv(name.c_str())) value = v;
      unsetenv(name.c_str());
    }
    ~Unset() {
      if (value) setenv(name.c_str(), value->c_str(), 1);
    }
  };
  Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  std::string why;
  EXPECT_FALSE(DisplayAvailable(&why));
  EXPECT_FALSE(why.empty());
  std::string error;
  EXPECT_EQ(DesktopWindow::Open(DesktopRunOptions{}, &error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
