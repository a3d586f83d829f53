#pragma once
// The event system: one per scene, a raycaster per canvas, and the input module that turns mouse,
// touch, keys and injected pointers into events for the handlers of event_handlers.h.
//
// Each frame, in the Update phase (execution order -1000, so before the games' own updates), the
// current event system's input module runs:
//   1. an update-selected event to the selected object;
//   2. keys: the arrows send a move (with its direction), Return a submit, Escape a cancel, to the
//      selected object;
//   3. every pointer (injected pointers first, then touches, or the mouse when there is no touch):
//      for each step of it, a raycast at its position, then press (down, the click count, a
//      potential drag), enter and exit, drag (a begin drag once it has moved the drag threshold
//      from the press), release (up, then click when released over the pressed handler, else drop
//      to the object under the pointer, then end drag), and scroll.
// See docs/ui.md, "Events", for the exact rules.
//
// When a canvas is enabled and no event system exists, one is made (an object "EventSystem" with
// an EventSystem and a StandaloneInputModule) in the canvas update of that frame.

#include <map>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/event_data.h"
#include "engine/ui/event_handlers.h"

namespace engine::detail {
struct InputState;
}
namespace engine::ui::detail {
struct UiState;
}

namespace engine::ui {

class Canvas;
class StandaloneInputModule;

class EventSystem : public Component {
 public:
  // The event system that processes input (the first enabled one), or none.
  static EventSystem* Current();
  // The current one, made (in the active scene) when there is none.
  static EventSystem* Ensure();

  GameObject* CurrentSelectedGameObject() const { return selected_.Get(); }
  // Deselects the old object (a deselect event) and selects the new one (a select event). A call
  // made while a selection change is running is refused with a warning.
  void SetSelectedGameObject(GameObject* go, BaseEventData* data = nullptr);
  GameObject* FirstSelectedGameObject() const { return firstSelected.Get(); }
  void SetFirstSelectedGameObject(GameObject* go) { firstSelected = go; }

  // How far (pixels) a pressed pointer must move before a drag begins.
  int PixelDragThreshold() const { return pixelDragThreshold; }
  void SetPixelDragThreshold(int px) { pixelDragThreshold = px < 0 ? 0 : px; }
  bool SendNavigationEvents() const { return sendNavigationEvents; }
  void SetSendNavigationEvents(bool v) { sendNavigationEvents = v; }

  // Every graphic hit at a screen point, on top first (sorting order, then hierarchy order of the
  // canvases, then depth).
  std::vector<RaycastResult> RaycastAll(Vector2 screen_point);
  // The topmost hit only (what the input module uses).
  RaycastResult RaycastTop(Vector2 screen_point);
  // Whether a pointer (any, or the one with that id) is over a UI object now.
  bool IsPointerOverGameObject(int pointer_id) const;
  bool IsPointerOverGameObject() const;
  // Whether a selection change is running.
  bool AlreadySelecting() const { return selecting_; }

  StandaloneInputModule* InputModule() const;

  int ExecutionOrder() const override { return -1000; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  friend class StandaloneInputModule;
  Ref<GameObject> firstSelected;
  Ref<GameObject> selected_;
  mutable Ref<StandaloneInputModule> module_;
  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;
  bool selecting_ = false;
};

// Makes a canvas take part in raycasts (a canvas without one is raycast too; a disabled raycaster
// takes its canvas out). `ignoreReversedGraphics`: a graphic seen from behind is not hit.
class GraphicRaycaster : public Component {
 public:
  bool IgnoreReversedGraphics() const { return ignoreReversedGraphics; }
  void SetIgnoreReversedGraphics(bool v) { ignoreReversedGraphics = v; }

 private:
  bool ignoreReversedGraphics = true;
};

// The input module: pointers (mouse, touches, injected) and keys into events.
class StandaloneInputModule : public Component {
 public:
  // Runs one frame of input (the event system calls it in its Update, with both switched on).
  void Process();
  // The data of a live pointer, or none.
  PointerEventData* GetPointerData(int pointer_id) const;
  std::vector<int> LivePointers() const;

  // A pointer's step, as a source reports it.
  struct PointerStep {
    int id = 0;
    InputButton button = InputButton::Left;
    Vector2 position;
    bool pressed = false;   // went down in this step
    bool released = false;  // went up in this step
    bool remove = false;    // the pointer leaves after this step (a touch that ended)
    Vector2 scroll;
    // Whether the pointer sends enter and exit events (the mouse's right and middle buttons are
    // pointers of their own at the mouse's position, and only the left one hovers).
    bool hover = true;
  };
  // Processes one step now (sources call it; tests use InjectedPointers instead).
  void ProcessStep(const PointerStep& step);
  // Every pointer leaves: presses and drags end (up, end drag) and hovered objects get their exits.
  void ReleasePointers();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class EventSystem;
  struct Pointer {
    std::unique_ptr<PointerEventData> data;
    bool held = false;
    bool offscreen_logged = false;
    bool hover = true;
    std::uint64_t raycast_generation = ~std::uint64_t{0};
  };
  Pointer& GetOrMake(int id);
  void Raycast(Pointer& p, bool force);
  void HandleEnterExit(PointerEventData& d, GameObject* new_enter);
  void Press(PointerEventData& d, GameObject* hit);
  void Release(PointerEventData& d, GameObject* hit);
  void Drag(PointerEventData& d);
  void ReleaseAll(PointerEventData& d);
  bool Gone() const;  // the module or its event system went during a step
  EventSystem* System() const;
  void ProcessKeys();
  void ProcessMouse();
  void SetEnter(Pointer& p, GameObject* target);
  void ProcessTouches();

  std::map<int, Pointer> pointers_;
  mutable Ref<EventSystem> system_;
  // Whether this frame can be skipped: nothing for the module to do.
  bool Quiet() const;
  bool live_ = false;  // enabled and active (between OnEnable and OnDisable)
  const ui::detail::UiState* ui_state_ = nullptr;         // the UI's state (its address lasts)
  const engine::detail::InputState* input_state_ = nullptr;  // this engine's input
  bool mouse_seen_ = false;
  bool mouse_checked_ = false;  // the last platform step looked at the mouse (no touch was live)
  Vector2 last_mouse_;
};

// The pointer ids of the mouse's buttons (each button is a pointer of its own).
inline constexpr int kMouseLeftId = -1;
inline constexpr int kMouseRightId = -2;
inline constexpr int kMouseMiddleId = -3;

// The pointer injection for tests (and tools): what is posted takes effect in the next frame's
// input step, in the order posted, before the platform's mouse and touches.
//
//   InjectedPointers::Press({100, 200});   // frame n+1: a raycast, enter, down
//   engine.Step(dt);
//   InjectedPointers::Move({130, 200});    // frame n+2: begin drag (30 px > 10), drag
//   InjectedPointers::Release({130, 200}); //            then up, drop, end drag, in that frame
//   engine.Step(dt);
//
// Pointer ids are the caller's (0 by default); a released pointer stays (hovering) until
// Remove(id), as a mouse does. A pointer that is pressed again while held is released first.
// A pointer keeps the button it was pressed with (the event data's `button`) until its next
// press. Scroll is the wheel's movement over a point (y positive: away from the user).
struct InjectedPointers {
  static void Press(Vector2 position, int id = 0, InputButton button = InputButton::Left);
  static void Move(Vector2 position, int id = 0);
  static void Release(Vector2 position, int id = 0);
  static void Scroll(Vector2 position, Vector2 delta, int id = 0);
  // The pointer leaves (exit events), as a touch that ends does.
  static void Remove(int id = 0);
  // A press and a release at the same point, in one frame.
  static void Tap(Vector2 position, int id = 0);
};

}  // namespace engine::ui
