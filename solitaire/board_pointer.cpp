/*
 * Turns one pointer's press, moves and release into calls on the board's handlers. Down remembers
 * the object under the press, Move starts a drag from that object once the pointer has gone far
 * enough, and Up ends the drag with a drop or, when none began, delivers a click. One event_
 * serves the whole gesture, so its press position stays the same throughout.
 */
#include "solitaire/board_pointer.h"

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

using engine::GameObject;
using engine::Vector2;

// Takes at most one hit from each canvas, searching from the last drawn graphic to the first, then
// compares sorting orders. On equal orders, say 0 and 0, the canvas visited later wins.
GameObject* BoardPointer::RaycastTop(Vector2 screen_point) {
  GameObject* best = nullptr;
  int best_order = 0;
  for (engine::ui::Canvas* canvas : engine::FindObjectsOfType<engine::ui::Canvas>()) {
    if (!canvas->IsActiveAndEnabled() || canvas->SortingCanvas() != canvas) continue;
    const auto& graphics = canvas->GraphicsInDrawOrder();
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
      engine::ui::Graphic* g = it->Get();
      if (!g || !g->Raycast(screen_point, canvas->EventCamera())) continue;
      if (!best || canvas->SortingOrder() >= best_order) {
        best = g->GetGameObject();
        best_order = canvas->SortingOrder();
      }
      break;
    }
  }
  return best;
}

namespace {
// Passes over disabled components; a null object gives null.
template <class Pred>
BoardPointerHandler* Nearest(GameObject* go, Pred pred) {
  for (engine::Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent()) {
    for (const auto& c : t->GetGameObject()->Components()) {
      auto* h = dynamic_cast<BoardPointerHandler*>(c.get());
      if (h && c->Enabled() && pred(*h)) return h;
    }
  }
  return nullptr;
}
}  // namespace

BoardPointerHandler* BoardPointer::DragHandler(GameObject* go) {
  return Nearest(go, [](BoardPointerHandler& h) { return h.HandlesDrag(); });
}
BoardPointerHandler* BoardPointer::DropHandler(GameObject* go) {
  return Nearest(go, [](BoardPointerHandler& h) { return h.HandlesDrop(); });
}
BoardPointerHandler* BoardPointer::ClickHandler(GameObject* go) {
  return Nearest(go, [](BoardPointerHandler& h) { return h.HandlesClick(); });
}

void BoardPointer::Down(Vector2 p) {
  engine::ui::CanvasUpdate::ForceUpdateCanvases();
  down_ = true;
  dragging_ = false;
  event_ = {};
  event_.position = event_.pressPosition = p;
  pressed_ = engine::Ref<GameObject>(RaycastTop(p));
  drag_handler_ = {};
}

void BoardPointer::Move(Vector2 p) {
  if (!down_) return;
  event_.delta = p - event_.position;
  event_.position = p;
  // The distance counts from the press, not from the last position: two moves of 6 to the same
  // side make 12 and start a drag. A drag that finds no handler still sets dragging_, so its
  // release is not a click.
  if (!dragging_ && (p - event_.pressPosition).Magnitude() >= kDragThreshold && pressed_) {
    dragging_ = true;
    BoardPointerHandler* h = DragHandler(pressed_.Get());
    if (h) {
      drag_handler_ = engine::Ref<engine::Component>(dynamic_cast<engine::Component*>(h));
      event_.pointerDrag = engine::Ref<GameObject>(drag_handler_->GetGameObject());
      h->OnBeginDrag(event_);
    }
  }
  if (dragging_ && drag_handler_) {
    if (auto* h = dynamic_cast<BoardPointerHandler*>(drag_handler_.Get())) h->OnDrag(event_);
  }
}

void BoardPointer::Up(Vector2 p) {
  if (!down_) return;
  if (p.x != event_.position.x || p.y != event_.position.y) Move(p);
  down_ = false;
  if (dragging_) {
    dragging_ = false;
    if (drag_handler_) {
      engine::ui::CanvasUpdate::ForceUpdateCanvases();
      if (BoardPointerHandler* drop = DropHandler(RaycastTop(p))) drop->OnDrop(event_);
      if (auto* h = dynamic_cast<BoardPointerHandler*>(drag_handler_.Get())) h->OnEndDrag(event_);
    }
    drag_handler_ = {};
    return;
  }
  if (pressed_ && RaycastTop(p) == pressed_.Get()) {
    if (BoardPointerHandler* h = ClickHandler(pressed_.Get())) h->OnPointerClick(event_);
  }
}
