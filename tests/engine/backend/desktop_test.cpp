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

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/assets/asset.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_mixer.h"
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
  // Sends a pointer event to the app's window through the X server, as a user's mouse would: a
  // connection of the test's own finds the window (the root's only mapped child of the screen's
  // size: there is no window manager) and sends the event to it.
  void SendX(int type, int x, int y) {
    if (!x_) x_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(x_, nullptr);
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr, target = 0;
    unsigned int n = 0;
    XQueryTree(x_, root, &root, &parent, &children, &n);
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable && a.width == Screen::Width() &&
          a.height == Screen::Height()) {
        target = children[i];
      }
    }
    if (children) XFree(children);
    ASSERT_NE(target, 0u) << "the app's window is not on the X server";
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
    XFlush(x_);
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
  EXPECT_EQ(Time::FrameCount(), 6);
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "No sound device")) << "and the app runs without sound";
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("closed", 0), 1);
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
