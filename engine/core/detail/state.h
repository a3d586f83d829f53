#pragma once
// State behind the static facades, owned by the running engine. Private to engine_core.

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"

namespace engine::detail {

struct AppState {
  std::string persistent_data_path;
  std::string streaming_assets_path;
  std::string data_path;       // set, or the streaming-assets folder's parent
  bool data_path_set = false;
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string version;
  int target_frame_rate = -1;
  bool quit_requested = false;
  std::function<void(const std::string&)> link_opener;
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  bool paused = false;
  bool focused = true;
  Event<bool> pause_changed;
  Event<bool> focus_changed;
  Event<> quitting;
  std::string device_id;

  int screen_width = 1080;
  int screen_height = 1920;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  bool rotate_portrait = true;
  bool rotate_portrait_upside_down = true;
  bool rotate_landscape_left = true;
  bool rotate_landscape_right = true;
  float dpi = 320.0f;
};

struct InputState {
  struct Pending {
    enum class Kind { Key, MouseButton, MouseMove, Touch, Scroll, Text } kind;
    KeyCode key = KeyCode::None;
    bool down = false;
    int index = 0;
    Vector2 position;  // a scroll's delta for Kind::Scroll
    TouchPhase phase = TouchPhase::Began;
    std::string text;  // Kind::Text
  };
  std::vector<Pending> pending;
  std::set<KeyCode> held, went_down, went_up;
  Vector2 mouse_position;
  Vector2 scroll_delta;      // this frame's wheel movement
  std::string input_string;  // this frame's typed text
  std::vector<Touch> touches;
  bool multi_touch = true;
  bool back_button_leaves_app = false;
  bool any_input = false;  // this frame's: see Input::AnyInputThisFrame

  // Applies what was posted; true when the back key (Escape) went down and the setting asks the
  // app to quit then.
  bool BeginFrame();
};

struct PrefsState {
  using Entry = std::variant<int, float, std::string>;
  std::map<std::string, Entry, std::less<>> entries;
  bool loaded = false;
  bool dirty = false;
  std::string path;
};

// Engine::Phase bits of the per-frame calls that the component's class overrides.
std::uint8_t PhasesOverriddenBy(Component& c);

// "a/b/StreamingAssets/" -> "a/b".
std::string ParentFolder(const std::string& folder);

// Guards one life-cycle call: an exception is logged with the component and the phase.
void ReportCallFailure(const Component* c, const char* phase, std::exception_ptr e);

template <class F>
void Guarded(const Component* c, const char* phase, F&& f) {
  try {
    f();
  } catch (...) {
    ReportCallFailure(c, phase, std::current_exception());
  }
}

struct InvokeEntry {
  Ref<Component> target;
  const Component* raw = nullptr;
  std::string method;
  double due = 0;
  double rate = 0;
  bool repeating = false;
  bool cancelled = false;
};

struct RoutineState {
  Routine::Handle handle;
  Ref<Component> owner;
  const Component* owner_raw = nullptr;
  std::int64_t suspended_frame = 0;
  bool running = false;
  bool done = false;
  bool stop_requested = false;

  ~RoutineState() {
    if (handle) handle.destroy();
  }
};

}  // namespace engine::detail
