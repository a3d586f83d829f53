#pragma once
// What the event system hands to handlers: the raycast result, base event data (selection), axis
// data (moves from keys) and pointer event data (one per pointer, kept by the input module for as
// long as the pointer lives).
//
// Event data objects are engine objects (scripts receive them); a handler may keep one only through
// a Ref, never beyond the pointer's life.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class Canvas;
class EventSystem;
class Graphic;

// One hit of a raycast: the graphic's object and where it lies in the drawing order.
struct RaycastResult {
  Ref<GameObject> gameObject;
  Ref<Graphic> graphic;
  Ref<Canvas> canvas;  // the sorting canvas that drew it
  int sortingOrder = 0;
  int depth = -1;
  int index = 0;  // place in the ordered list of hits (0: on top)
  Vector2 screenPosition;
  Vector3 worldPosition;  // the point on the graphic's plane
  bool IsValid() const { return gameObject.Get() != nullptr; }
  void Clear() { *this = RaycastResult{}; }
};

// How a result crosses to scripts: a record {gameObject, depth, sortingOrder, index,
// screenPosition, worldPosition, isValid}.
Value RaycastResultValue(const RaycastResult& r);

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };
enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class BaseEventData : public Object {
 public:
  explicit BaseEventData(EventSystem* system = nullptr);
  // Marks the event as used (a handler may stop a later one in the same round from acting).
  void Use() { used_ = true; }
  void Reset() { used_ = false; }
  bool Used() const { return used_; }
  EventSystem* GetEventSystem() const { return system_.Get(); }
  // The selected object of the event system.
  GameObject* SelectedObject() const;
  void SetSelectedObject(GameObject* go);

 private:
  Ref<EventSystem> system_;
  bool used_ = false;
};

class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

class PointerEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  int pointerId = 0;
  InputButton button = InputButton::Left;
  Vector2 position;       // screen pixels, origin bottom-left
  Vector2 delta;          // since the previous step of this pointer
  Vector2 pressPosition;  // where the current press began
  Vector2 scrollDelta;
  int clickCount = 0;
  double clickTime = 0;   // unscaled time of the last press
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;

  Ref<GameObject> pointerEnter;     // the object the pointer is over (the hit, or none)
  Ref<GameObject> pointerPress;     // the handler of the press (down, or click)
  Ref<GameObject> lastPress;        // the previous press handler (click counting)
  Ref<GameObject> rawPointerPress;  // the object hit at the press
  Ref<GameObject> pointerDrag;      // the handler of the drag
  std::vector<Ref<GameObject>> hovered;  // every object that got an enter and no exit yet
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Ref<Camera> enterEventCamera;
  Ref<Camera> pressEventCamera;

  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
  bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
};

}  // namespace engine::ui
