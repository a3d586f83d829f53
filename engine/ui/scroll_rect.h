#pragma once
// ScrollRect: a view that moves its content with drags and the scroll wheel, within its viewport.
//
// A drag moves the content by the pointer's movement in the viewport's space (horizontal and
// vertical switch each axis). `movementType`: Clamped keeps the content covering the viewport;
// Elastic lets a drag or the wheel pull it past an edge (a drag with growing resistance) and
// springs it back once released, in about `elasticity` seconds; Unrestricted lets it go anywhere.
// With `inertia` on, the content keeps the speed of the drag when released and slows down by
// `decelerationRate` (the part of its speed left after a second). Springs and inertia run in the
// late update, in unscaled time. The handlers are public so that another component (a
// pointer-event trigger over the view) may hand its drags on.

#include <algorithm>
#include <cmath>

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
  float Elasticity() const { return elasticity; }
  void SetElasticity(float v) { elasticity = std::isfinite(v) && v > 0 ? v : 0; }
  float DecelerationRate() const { return decelerationRate; }
  void SetDecelerationRate(float v) { decelerationRate = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0; }
  // The content's speed (units a second), from the last drag or set by code.
  Vector2 Velocity() const { return velocity_; }
  void SetVelocity(Vector2 v) { velocity_ = std::isfinite(v.x) && std::isfinite(v.y) ? v : Vector2{}; }
  float ScrollSensitivity() const { return scrollSensitivity; }
  void SetScrollSensitivity(float v) { scrollSensitivity = v; }
  bool Dragging() const { return dragging_; }

  Vector2 NormalizedPosition() const;
  void SetNormalizedPosition(Vector2 p);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float v);
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float v);
  void StopMovement() { velocity_ = {}; }

  void OnInitializePotentialDrag(PointerEventData* eventData) override;
  void OnBeginDrag(PointerEventData* eventData) override;
  void OnDrag(PointerEventData* eventData) override;
  void OnEndDrag(PointerEventData* eventData) override;
  void OnScroll(PointerEventData* eventData) override;

 protected:
  void OnDisable() override {
    dragging_ = false;
    velocity_ = {};
  }
  void LateUpdate() override;

 private:
  // Moves the content to `position` (anchored), kept within the viewport when clamped.
  void MoveContentTo(Vector2 position);
  // How far the content at `position` must move to cover the viewport again (0 where it does).
  Vector2 OffsetAt(Vector2 position) const;
  // The content's rectangle in the viewport's local space (grown to the viewport where smaller).
  Rect ContentBounds() const;
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  bool inertia = false;
  float elasticity = 0.1f;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1.0f;
  bool dragging_ = false;
  Vector2 velocity_;  // also the elastic return's speed
  Vector2 last_position_;
  bool has_last_position_ = false;
  Vector2 pointer_start_;
  Vector2 content_start_;
};

}  // namespace engine::ui
