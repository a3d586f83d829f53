#pragma once
// ScrollRect: a view that moves its content with drags and the scroll wheel, within its viewport.
//
// A drag moves the content by the pointer's movement in the viewport's space (horizontal and
// vertical switch each axis). `movementType` Clamped (and Elastic, which is clamped here: there is
// no spring) keeps the content covering the viewport; Unrestricted lets it go anywhere. There is no
// inertia: the content stops when the drag ends. The handlers are public so that another
// component (a pointer-event trigger over the view) may hand its drags on.

#include "engine/core/game_object.h"
#include "engine/core/persistent_event.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  // The content's normalised position (0..1 per axis) after it moved.
  PersistentEvent<Vector2> onValueChanged;

  RectTransform* Content() const { return content.Get(); }
  void SetContent(RectTransform* r) { content = r; }
  // The rectangle the content is seen through (none: the view's own).
  RectTransform* Viewport() const { return viewport.Get(); }
  void SetViewport(RectTransform* r) { viewport = r; }
  RectTransform* ViewRect() const;
  bool Horizontal() const { return horizontal; }
  void SetHorizontal(bool v) { horizontal = v; }
  bool Vertical() const { return vertical; }
  void SetVertical(bool v) { vertical = v; }
  MovementType GetMovementType() const { return movementType; }
  void SetMovementType(MovementType m) { movementType = m; }
  bool Inertia() const { return inertia; }
  void SetInertia(bool v) { inertia = v; }
  float ScrollSensitivity() const { return scrollSensitivity; }
  void SetScrollSensitivity(float v) { scrollSensitivity = v; }
  bool Dragging() const { return dragging_; }

  Vector2 NormalizedPosition() const;
  void SetNormalizedPosition(Vector2 p);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float v);
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float v);
  void StopMovement() {}

  void OnInitializePotentialDrag(PointerEventData* eventData) override;
  void OnBeginDrag(PointerEventData* eventData) override;
  void OnDrag(PointerEventData* eventData) override;
  void OnEndDrag(PointerEventData* eventData) override;
  void OnScroll(PointerEventData* eventData) override;

 protected:
  void OnDisable() override { dragging_ = false; }

 private:
  // Moves the content to `position` (anchored), kept within the viewport when clamped.
  void MoveContentTo(Vector2 position);
  // The content's rectangle in the viewport's local space (grown to the viewport where smaller).
  Rect ContentBounds() const;
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  bool inertia = false;
  float scrollSensitivity = 1.0f;
  bool dragging_ = false;
  Vector2 pointer_start_;
  Vector2 content_start_;
};

}  // namespace engine::ui
