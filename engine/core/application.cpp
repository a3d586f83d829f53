/*
 * Serves the application, screen, input and device id calls from state that the current Engine
 * owns; the functions themselves hold almost nothing. Many getters fall back to a fixed value when
 * no engine is current, while setters and the functions that return references into the
 * application state require one. Input flows in one direction: the Post functions queue events,
 * InputState::BeginFrame turns the queue into this frame's keys, touches, text and scroll, and the
 * Get functions read that result. An event posted after BeginFrame therefore shows only after the
 * next one.
 */
#include "engine/core/application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {
detail::AppState& App() { return Engine::Require().AppStateRef(); }
// For getters that must also work with no current engine: null tells the caller to return its own
// fallback.
const detail::AppState* AppOrNull() {
  Engine* e = Engine::Current();
  return e ? &e->AppStateRef() : nullptr;
}
}  // namespace

const std::string& Application::PersistentDataPath() { return App().persistent_data_path; }
const std::string& Application::StreamingAssetsPath() { return App().streaming_assets_path; }
const std::string& Application::DataPath() { return App().data_path; }
// The folder is created at once. The error_code overload reports a failed creation without
// throwing, and the path stays set either way.
void Application::SetPersistentDataPath(std::string path) {
  App().persistent_data_path = std::move(path);
  std::error_code ec;
  std::filesystem::create_directories(App().persistent_data_path, ec);
}
void Application::SetStreamingAssetsPath(std::string path) {
  auto& app = App();
  app.streaming_assets_path = std::move(path);
  // The data path follows the streaming assets folder until SetDataPath has given it a path of its
  // own.
  if (!app.data_path_set) app.data_path = detail::ParentFolder(app.streaming_assets_path);
}
// An empty path drops the explicit setting and goes back to the parent of the streaming assets
// folder. The flag is taken first, because the path is moved from afterwards.
void Application::SetDataPath(std::string path) {
  auto& app = App();
  app.data_path_set = !path.empty();
  app.data_path = app.data_path_set ? std::move(path) : detail::ParentFolder(app.streaming_assets_path);
}

// Gives "/a" for "/a/b/", "." for a bare name such as "assets", and an empty string for an empty
// one.
std::string detail::ParentFolder(const std::string& folder) {
  // Trailing slashes must go first: parent_path of "a/b/" is "a/b", not "a". The size check keeps
  // the root "/" from becoming empty.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return f;
  std::string parent = std::filesystem::path(f).parent_path().string();
  return parent.empty() ? "." : parent;
}
RuntimePlatform Application::Platform() {
  const auto* a = AppOrNull();
  return a ? a->platform : RuntimePlatform::LinuxPlayer;
}
void Application::SetPlatform(RuntimePlatform p) { App().platform = p; }
bool Application::IsMobilePlatform() {
  RuntimePlatform p = Platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
const std::string& Application::Version() { return App().version; }
void Application::SetVersion(std::string v) { App().version = std::move(v); }
int Application::TargetFrameRate() {
  const auto* a = AppOrNull();
  return a ? a->target_frame_rate : -1;
}
void Application::SetTargetFrameRate(int fps) { App().target_frame_rate = fps; }
// Only raises a flag, so the caller carries on; whoever runs the loop has to poll IsQuitRequested.
void Application::Quit() { App().quit_requested = true; }
bool Application::IsQuitRequested() {
  const auto* a = AppOrNull();
  return a && a->quit_requested;
}

// True means the link was accepted: it went to the link opener or, with none set, only to the log.
// A refused link is logged as an error and never reaches the opener.
bool Application::OpenURL(std::string_view url) {
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    }
    return true;
  };
  // Refuses control characters such as line breaks. Without the unsigned cast, UTF-8 bytes above
  // 0x7f would be negative where char is signed, and would count as below 0x20.
  bool clean = std::none_of(url.begin(), url.end(), [](char ch) {
    return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
  });
  // The scheme, then at least one character of the host.
  std::size_t scheme = starts("http://") ? 7 : starts("https://") ? 8 : 0;
  if (!clean || scheme == 0 || url.size() <= scheme || url[scheme] == '/') {
    Log::Error("OpenURL refused '" + std::string(url) + "': only http and https links are opened.");
    return false;
  }
  auto& app = App();
  if (app.link_opener) {
    app.link_opener(std::string(url));
  } else {
    Log::Info("OpenURL: " + std::string(url));
  }
  return true;
}

void Application::SetLinkOpener(std::function<void(const std::string&)> opener) { App().link_opener = std::move(opener); }
NetworkReachability Application::InternetReachability() {
  const auto* a = AppOrNull();
  return a ? a->reachability : NetworkReachability::NotReachable;
}
void Application::SetInternetReachability(NetworkReachability r) { App().reachability = r; }
bool Application::IsPaused() {
  const auto* a = AppOrNull();
  return a && a->paused;
}
// Without an engine the answer is true, the opposite of IsPaused, so code run that way behaves as
// if in the foreground.
bool Application::IsFocused() {
  const auto* a = AppOrNull();
  return !a || a->focused;
}
Event<bool>& Application::PauseChanged() { return App().pause_changed; }
Event<bool>& Application::FocusChanged() { return App().focus_changed; }
Event<>& Application::Quitting() { return App().quitting; }

// ---------------------------------------------------------------------------------------------
// Screen

int Screen::Width() {
  const auto* a = AppOrNull();
  return a ? a->screen_width : 0;
}
int Screen::Height() {
  const auto* a = AppOrNull();
  return a ? a->screen_height : 0;
}
void Screen::SetSize(int width, int height) {
  App().screen_width = std::max(0, width);
  App().screen_height = std::max(0, height);
}
ScreenOrientation Screen::Orientation() {
  const auto* a = AppOrNull();
  return a ? a->orientation : ScreenOrientation::Portrait;
}
// Keeps the size in step with the orientation: 1080 x 1920 turned to LandscapeLeft becomes 1920 x
// 1080. A square size, or one that already fits, is left alone. The autorotate flags are not
// consulted.
void Screen::SetOrientation(ScreenOrientation o) {
  auto& a = App();
  a.orientation = o;
  bool landscape = o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
  bool portrait = o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
  if ((landscape && a.screen_height > a.screen_width) || (portrait && a.screen_width > a.screen_height)) {
    std::swap(a.screen_width, a.screen_height);
  }
}
bool Screen::AutorotateToPortrait() { return App().rotate_portrait; }
bool Screen::AutorotateToPortraitUpsideDown() { return App().rotate_portrait_upside_down; }
bool Screen::AutorotateToLandscapeLeft() { return App().rotate_landscape_left; }
bool Screen::AutorotateToLandscapeRight() { return App().rotate_landscape_right; }
void Screen::SetAutorotateToPortrait(bool v) { App().rotate_portrait = v; }
void Screen::SetAutorotateToPortraitUpsideDown(bool v) { App().rotate_portrait_upside_down = v; }
void Screen::SetAutorotateToLandscapeLeft(bool v) { App().rotate_landscape_left = v; }
void Screen::SetAutorotateToLandscapeRight(bool v) { App().rotate_landscape_right = v; }
float Screen::Dpi() {
  const auto* a = AppOrNull();
  return a ? a->dpi : 0;
}

// ---------------------------------------------------------------------------------------------
// Input

namespace {
detail::InputState* InputOrNull() {
  Engine* e = Engine::Current();
  return e ? &e->InputStateRef() : nullptr;
}
// Relies on the mouse key codes being consecutive from Mouse0, with buttons counted from 0.
KeyCode MouseKey(int button) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button); }
}  // namespace

// Call once a frame, before anything reads input: a second call would wipe this frame's presses,
// text and scroll. Returns true when Escape went down while the back button is set to leave the
// app; acting on that is left to the caller.
bool detail::InputState::BeginFrame() {
  // These last one frame. Held keys, the mouse position and live touches carry over.
  went_down.clear();
  went_up.clear();
  scroll_delta = {};
  input_string.clear();
  // Touches that ended last frame leave; moving ones rest unless moved again.
  const std::size_t ended =
      std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  // Taken before the queue is emptied. Counting the touches just removed makes the frame after a
  // finger lifts count as input too. A resting finger counts; a key merely held does not.
  any_input = !pending.empty() || !touches.empty() || ended > 0;
  for (Touch& t : touches) {
    t.phase = TouchPhase::Stationary;
    t.delta_position = {};
  }
  for (const Pending& p : pending) {
    switch (p.kind) {
      case Pending::Kind::Key:
      case Pending::Kind::MouseButton: {
        KeyCode k = p.kind == Pending::Kind::Key ? p.key : MouseKey(p.index);
        if (p.kind == Pending::Kind::MouseButton) mouse_position = p.position;
        // Checking the held set drops repeats: a second down without an up between them gives no
        // new press. A down and an up in the same batch leave the key in both went_down and
        // went_up but not held, so a quick tap is still seen.
        if (p.down && !held.count(k)) {
          held.insert(k);
          went_down.insert(k);
        } else if (!p.down && held.count(k)) {
          held.erase(k);
          went_up.insert(k);
        }
        break;
      }
      case Pending::Kind::MouseMove: mouse_position = p.position; break;
      case Pending::Kind::Scroll:
        // One NaN or infinite delta would spoil the whole frame's sum, so it is dropped. The
        // others add up: 1 and 2 give 3.
        if (std::isfinite(p.position.x) && std::isfinite(p.position.y)) scroll_delta = scroll_delta + p.position;
        break;
      case Pending::Kind::Text: input_string += p.text; break;
      case Pending::Kind::Touch: {
        auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.finger_id == p.index; });
        if (it == touches.end()) {
          touches.push_back(Touch{p.index, p.position, {}, p.phase});
        } else {
          // The delta needs the old position, so it is worked out before the position is
          // overwritten.
          it->delta_position = p.position - it->position;
          it->position = p.position;
          it->phase = p.phase;
        }
        break;
      }
    }
  }
  pending.clear();
  // Tested after the loop, which is what fills went_down.
  return back_button_leaves_app && went_down.count(KeyCode::Escape) > 0;
}

bool Input::GetKey(KeyCode k) {
  auto* s = InputOrNull();
  return s && s->held.count(k);
}
bool Input::GetKeyDown(KeyCode k) {
  auto* s = InputOrNull();
  return s && s->went_down.count(k);
}
bool Input::GetKeyUp(KeyCode k) {
  auto* s = InputOrNull();
  return s && s->went_up.count(k);
}
// Mouse buttons live in the same key sets as the keyboard, so the key queries answer for them as
// well.
bool Input::GetMouseButton(int button) { return GetKey(MouseKey(button)); }
bool Input::GetMouseButtonDown(int button) { return GetKeyDown(MouseKey(button)); }
bool Input::GetMouseButtonUp(int button) { return GetKeyUp(MouseKey(button)); }
Vector2 Input::MousePosition() {
  auto* s = InputOrNull();
  return s ? s->mouse_position : Vector2{};
}
Vector2 Input::MouseScrollDelta() {
  auto* s = InputOrNull();
  return s ? s->scroll_delta : Vector2{};
}
const std::string& Input::InputString() {
  // Gives the returned reference something lasting to point at when there is no engine.
  static const std::string kNone;
  auto* s = InputOrNull();
  return s ? s->input_string : kNone;
}
// With multi-touch off, further fingers are still tracked but hidden: three touches report as 1.
int Input::TouchCount() {
  auto* s = InputOrNull();
  if (!s) return 0;
  int n = static_cast<int>(s->touches.size());
  return s->multi_touch ? n : std::min(n, 1);
}
bool Input::AnyInputThisFrame() {
  auto* s = InputOrNull();
  return s && s->any_input;
}
Touch Input::GetTouch(int index) {
  auto* s = InputOrNull();
  // Bounded by TouchCount rather than the list's size, so hidden fingers cannot be fetched by
  // index either.
  if (!s || index < 0 || index >= TouchCount()) return {};
  return s->touches[index];
}
bool Input::MultiTouchEnabled() {
  auto* s = InputOrNull();
  return !s || s->multi_touch;
}
void Input::SetMultiTouchEnabled(bool on) { Engine::Require().InputStateRef().multi_touch = on; }
bool Input::BackButtonLeavesApp() {
  auto* s = InputOrNull();
  return s && s->back_button_leaves_app;
}
void Input::SetBackButtonLeavesApp(bool on) { Engine::Require().InputStateRef().back_button_leaves_app = on; }
// Changes no key state itself; GetKey sees the event after the next BeginFrame. The values are
// positional, so here and in the other Post functions they must keep the order of Pending's
// members, with fillers for those the kind does not use.
void Input::PostKey(KeyCode k, bool down) {
  Engine::Require().InputStateRef().pending.push_back({detail::InputState::Pending::Kind::Key, k, down, 0, {}, TouchPhase::Began, {}});
}
void Input::PostMouseButton(int button, bool down, Vector2 position) {
  Engine::Require().InputStateRef().pending.push_back(
      {detail::InputState::Pending::Kind::MouseButton, KeyCode::None, down, button, position, TouchPhase::Began, {}});
}
void Input::PostMouseMove(Vector2 position) {
  Engine::Require().InputStateRef().pending.push_back(
      {detail::InputState::Pending::Kind::MouseMove, KeyCode::None, false, 0, position, TouchPhase::Began, {}});
}
void Input::PostMouseScroll(Vector2 delta) {
  Engine::Require().InputStateRef().pending.push_back(
      {detail::InputState::Pending::Kind::Scroll, KeyCode::None, false, 0, delta, TouchPhase::Began, {}});
}
void Input::PostText(const std::string& utf8) {
  // An empty text would still sit in the queue and make AnyInputThisFrame true.
  if (utf8.empty()) return;
  Engine::Require().InputStateRef().pending.push_back(
      {detail::InputState::Pending::Kind::Text, KeyCode::None, false, 0, {}, TouchPhase::Began, utf8});
}
void Input::PostTouch(int finger_id, TouchPhase phase, Vector2 position) {
  Engine::Require().InputStateRef().pending.push_back(
      {detail::InputState::Pending::Kind::Touch, KeyCode::None, false, finger_id, position, phase, {}});
}

// ---------------------------------------------------------------------------------------------
// Device id

namespace {
bool IsDeviceId(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}
}  // namespace

// Looks in memory, then in the device_id file, then makes a new id. The first answer is kept in
// the application state, so the persistent data path should be set before the first call; changing
// it later does not change the id.
std::string SystemInfo::DeviceUniqueIdentifier() {
  auto& app = App();
  if (!app.device_id.empty()) return app.device_id;
  std::string path = (std::filesystem::path(app.persistent_data_path) / "device_id").string();
  std::string stored;
  if (std::ifstream in(path); in) std::getline(in, stored);
  // A missing file leaves the string empty, which fails the length test just as a damaged id does;
  // both lead to a new id that replaces the file.
  if (IsDeviceId(stored)) {
    app.device_id = stored;
    return stored;
  }
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string id;
  // Each draw gives one hex digit, 13 becoming 'd'; 32 of them are what IsDeviceId accepts on the
  // next run.
  for (int i = 0; i < 32; ++i) id += hex[rd() % 16];
  std::string error;
  // The newline does not upset the length test later, since getline strips it.
  if (!WriteFileAtomically(path, id + "\n", &error)) {
    Log::Warning("The device id cannot be kept (" + error + "); it lasts for this run only.");
  }
  app.device_id = id;
  return id;
}

// ---------------------------------------------------------------------------------------------
// Registration (the members scripts reach so far)

ENGINE_REGISTER_CLASS(Input, "Input") {
  // Scripts go through the same pair as C++ code: reading without an engine gives false, writing
  // requires one.
  c.StaticProperty("backButtonLeavesApp", &Input::BackButtonLeavesApp, &Input::SetBackButtonLeavesApp);
}

}  // namespace engine
