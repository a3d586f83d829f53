#pragma once
// Pointer events of the board: the handler interface cards and piles implement, and a small
// router that turns a pointer's press, moves and release into them over the board's canvases
// (raycast over the drawn graphics, nearest handler at or above the hit, drag after a threshold,
// drop before the drag's end). Tests and benchmarks inject pointers through it.

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

struct BoardPointerEvent {
  engine::Vector2 position;
  engine::Vector2 pressPosition;
  engine::Vector2 delta;
  engine::Ref<engine::GameObject> pointerDrag;  // the object being dragged, or none
};

class BoardPointerHandler {
 public:
  virtual ~BoardPointerHandler() = default;
  virtual bool HandlesDrag() const { return false; }
  virtual bool HandlesDrop() const { return false; }
  virtual bool HandlesClick() const { return false; }
  virtual void OnBeginDrag(BoardPointerEvent&) {}
  virtual void OnDrag(BoardPointerEvent&) {}
  virtual void OnEndDrag(BoardPointerEvent&) {}
  virtual void OnDrop(BoardPointerEvent&) {}
  virtual void OnPointerClick(BoardPointerEvent&) {}
};

// One pointer. Down, Move and Up deliver the events at once (at the call), as an input module
// would during a frame.
class BoardPointer {
 public:
  static constexpr float kDragThreshold = 10.0f;

  // The topmost graphic's object under a screen point (pixels, origin bottom-left), or none.
  static engine::GameObject* RaycastTop(engine::Vector2 screen_point);
  // The nearest component at or above `go` that handles drags / drops / clicks.
  static BoardPointerHandler* DragHandler(engine::GameObject* go);
  static BoardPointerHandler* DropHandler(engine::GameObject* go);
  static BoardPointerHandler* ClickHandler(engine::GameObject* go);

  void Down(engine::Vector2 p);
  void Move(engine::Vector2 p);
  void Up(engine::Vector2 p);
  bool Dragging() const { return dragging_; }

 private:
  BoardPointerEvent event_;
  engine::Ref<engine::GameObject> pressed_;
  engine::Ref<engine::Component> drag_handler_;
  bool down_ = false;
  bool dragging_ = false;
};
