/*
 * Scrolls a content rectangle inside a view. Drags, the wheel, the normalised setters and the late
 * update each work out a wanted anchored position and hand it to MoveContentTo, the one place here
 * that moves the content and raises onValueChanged. ContentBounds measures the content in the
 * view's local space, and OffsetAt turns that into the correction that clamping, the spring and
 * the drag resistance share. The flag dragging_ divides the work: while it is set, LateUpdate only
 * measures the speed of the drag, and once it is cleared LateUpdate springs or coasts the content
 * from that speed.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
// Looked up on each call, so a move to another canvas is followed. Without a rectangle or a canvas
// the result is null, which the point conversions treat as an overlay canvas.
const Camera* EventCameraOf(const Component* c) {
  RectTransform* rt = RectOf(c);
  Canvas* canvas = rt ? rt->GetCanvas() : nullptr;
  return canvas ? canvas->EventCamera() : nullptr;
}
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// How far a drag past an edge by `over` shows: less and less as it grows, never the view's size.
float RubberDelta(float over, float view_size) {
  // Written as a negated comparison so that a NaN size also returns here, before the division
  // below.
  if (!(view_size > 0)) return 0;
  // With `over` 100 and a view of 200 the fraction is 1 - 1 / 1.275, about 0.216, so some 43 units
  // show. The sign of `over` is put back at the end, because the formula works on its size alone.
  return (1 - 1 / (std::abs(over) * 0.55f / view_size + 1)) * view_size * (over < 0 ? -1.0f : 1.0f);
}

// A critically damped spring from `current` towards `target` over about `smooth_time` seconds;
// `speed` is carried from step to step. It never overshoots the target.
float SmoothDamp(float current, float target, float& speed, float smooth_time, float dt) {
  // The elasticity setter allows 0, which would divide by zero below. With this floor the spring
  // arrives almost within one step.
  smooth_time = std::max(0.0001f, smooth_time);
  const float omega = 2 / smooth_time;
  const float x = omega * dt;
  // A cheap approximation of exp(-x), which stays between 0 and 1 for any positive step, so a long
  // frame cannot make the spring blow up.
  const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (speed + omega * change) * dt;
  speed = (speed - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // True when the step went past the target from either side: the wanted direction is up and the
  // result lies above, or it is not up and the result is not above. The speed is dropped too, or
  // the next step would carry on beyond.
  if ((target - current > 0) == (out > target)) {
    out = target;
    speed = 0;
  }
  return out;
}
}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  return RectOf(this);
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* c = content.Get();
  RectTransform* view = ViewRect();
  if (!c || !view) return {};
  // Starting from reversed infinities lets the first corner set all four limits. Taking the
  // extremes of the corners gives an upright box even when the content is rotated or scaled
  // against the view.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Vector3& w : c->GetWorldCorners()) {
    Vector3 p = view->InverseTransformPoint(w);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  Rect b{x0, y0, x1 - x0, y1 - y0};
  // Content smaller than the view counts as the view's size about its pivot.
  Rect v = view->GetRect();
  Vector2 pivot = c->Pivot();
  // The pivot decides which side stays put. Content 100 wide in a view of 300 grows by 200: with
  // pivot 0 its left edge stays, with pivot 1 its right edge stays, and with 0.5 it grows by 100
  // each way.
  if (b.width < v.width) {
    b.x -= (v.width - b.width) * pivot.x;
    b.width = v.width;
  }
  if (b.height < v.height) {
    b.y -= (v.height - b.height) * pivot.y;
    b.height = v.height;
  }
  return b;
}

Vector2 ScrollRect::OffsetAt(Vector2 position) const {
  RectTransform* c = content.Get();
  RectTransform* view = ViewRect();
  if (!c || !view) return {};
  // Where the content would be, and how far it must come back to cover the view.
  const Vector2 old = c->AnchoredPosition();
  Rect b = ContentBounds();
  // The bounds are shifted by the planned move instead of moving the content, so a position can be
  // tried without side effects. One unit of anchored position counts as one unit in the view.
  b.x += position.x - old.x;
  b.y += position.y - old.y;
  const Rect v = view->GetRect();
  // The bounds are at least as large as the view, so only one side can be open. For a view of
  // 0..100, content at 20..220 gives -20 and content at -150..50 gives 50.
  auto offset = [](float bmin, float bmax, float vmin, float vmax) {
    if (bmin > vmin) return vmin - bmin;
    if (bmax < vmax) return vmax - bmax;
    return 0.0f;
  };
  Vector2 out{offset(b.x, b.XMax(), v.x, v.XMax()), offset(b.y, b.YMax(), v.y, v.YMax())};
  // An axis that is switched off reports no offset, so it is neither clamped nor sprung back.
  if (!horizontal) out.x = 0;
  if (!vertical) out.y = 0;
  return Finite(out) ? out : Vector2{};
}

void ScrollRect::MoveContentTo(Vector2 position) {
  RectTransform* c = content.Get();
  RectTransform* view = ViewRect();
  if (!c || !view || !Finite(position)) return;
  const Vector2 old = c->AnchoredPosition();
  if (!horizontal) position.x = old.x;
  if (!vertical) position.y = old.y;
  if (movementType == MovementType::Clamped) position = position + OffsetAt(position);
  // Leaving here keeps listeners quiet when a clamp or a switched-off axis cancels the whole move.
  // Otherwise they are called after the content has moved, with the position measured afresh.
  if (position == old) return;
  c->SetAnchoredPosition(position);
  onValueChanged.Invoke(NormalizedPosition());
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c || !ViewRect()) {
    // The remembered position belongs to content that is gone. Kept, it would give a false speed
    // in the first frame of a later drag.
    has_last_position_ = false;
    return;
  }
  const float dt = Time::UnscaledDeltaTime();
  Vector2 position = c->AnchoredPosition();
  if (!dragging_ && dt > 0) {
    const Vector2 offset = OffsetAt(position);
    if (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0) {
      float* pos[2] = {&position.x, &position.y};
      float* speed[2] = {&velocity_.x, &velocity_.y};
      const float off[2] = {offset.x, offset.y};
      for (int axis = 0; axis < 2; ++axis) {
        float& p = *pos[axis];
        float& v = *speed[axis];
        // The spring runs whether or not inertia is on, and takes over from coasting on each axis
        // that is past an edge. The axes are handled apart, so one may spring while the other
        // coasts.
        if (movementType == MovementType::Elastic && off[axis] != 0) {
          const float target = p + off[axis];
          p = SmoothDamp(p, target, v, elasticity, dt);
          // Close and slow: it is back (so the spring ends, and nothing moves in idle frames).
          if (std::abs(target - p) < 0.01f && std::abs(v) < 1) {
            p = target;
            v = 0;
          }
        } else if (inertia) {
          // Raising the rate to the power of dt makes the slowdown independent of the frame rate:
          // at 0.135, half a second leaves about 0.367 of the speed, and a second half leaves
          // 0.135. The cut below 1 ends a tail that would otherwise go on fading.
          v *= std::pow(decelerationRate, dt);
          if (std::abs(v) < 1) v = 0;
          p += v * dt;
        } else {
          v = 0;
        }
      }
      if (!Finite(velocity_)) velocity_ = {};
      // This looks at the position before MoveContentTo clamps it, since afterwards the offset
      // would be 0 and the edge would go unnoticed.
      if (movementType == MovementType::Clamped) {
        // Stopped by an edge: the speed into it is gone.
        const Vector2 back = OffsetAt(position);
        if (back.x != 0) velocity_.x = 0;
        if (back.y != 0) velocity_.y = 0;
      }
      MoveContentTo(position);
      // Read back because clamping, a switched-off axis or a listener may have left the content
      // somewhere else than asked.
      position = c->AnchoredPosition();
    }
  }
  if (dragging_ && inertia && dt > 0 && has_last_position_) {
    // The drag's speed, smoothed over the last frames.
    const Vector2 now = (position - last_position_) * (1 / dt);
    // A frame of 0.016 s blends in 16% of the newest speed, and one of 0.1 s or longer replaces
    // the old speed entirely. One jerky frame before release therefore does not decide the throw.
    const float k = std::min(1.0f, dt * 10);
    if (Finite(now)) velocity_ = velocity_ + (now - velocity_) * k;
  }
  last_position_ = position;
  has_last_position_ = true;
}
// 0 means the left or lower edges meet, 1 the right or upper ones. A view of 0..100 over content
// at -50..250 gives 50 / 200 = 0.25. Content past an edge gives values outside 0..1, and an axis
// with no room to scroll gives 0 or 1 instead of dividing by zero.
Vector2 ScrollRect::NormalizedPosition() const {
  RectTransform* view = ViewRect();
  if (!content.Get() || !view) return {};
  Rect b = ContentBounds();
  Rect v = view->GetRect();
  auto n = [](float bmin, float bsize, float vmin, float vsize) {
    if (bsize <= vsize) return vmin > bmin ? 1.0f : 0.0f;
    return (vmin - bmin) / (bsize - vsize);
  };
  return {n(b.x, b.width, v.x, v.width), n(b.y, b.height, v.y, v.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
  RectTransform* c = content.Get();
  RectTransform* view = ViewRect();
  if (!c || !view || !Finite(p)) return;
  Rect b = ContentBounds();
  Rect v = view->GetRect();
  Vector2 pos = c->AnchoredPosition();
  // The inverse of NormalizedPosition: it finds where the content's lower edge should be and adds
  // the distance from where it is. With the view at 0..100, content 300 wide and p.x 0.25, that
  // edge belongs at -50, so from -120 the content moves by 70. An axis without room keeps its
  // position.
  if (b.width > v.width) pos.x += (v.x - p.x * (b.width - v.width)) - b.x;
  if (b.height > v.height) pos.y += (v.y - p.y * (b.height - v.height)) - b.y;
  MoveContentTo(pos);
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, NormalizedPosition().y}); }
void ScrollRect::SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({NormalizedPosition().x, y}); }

void ScrollRect::OnInitializePotentialDrag(PointerEventData* d) {
  // A press holds the content still.
  if (d && d->button == InputButton::Left) velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData* d) {
  RectTransform* view = ViewRect();
  if (!d || d->button != InputButton::Left || !IsActiveAndEnabled() || !view || !content.Get()) return;
  Vector2 local;
  // A pointer that misses the view's plane starts no drag. The start is taken from the current
  // position, not the press position, so travel before the drag began does not make the content
  // jump.
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, d->position, EventCameraOf(this), local)) return;
  pointer_start_ = local;
  content_start_ = content->AnchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData* d) {
  RectTransform* view = ViewRect();
  if (!dragging_ || !d || d->button != InputButton::Left || !IsActiveAndEnabled() || !view) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, d->position, EventCameraOf(this), local)) return;
  // Measured from the start of the drag each time, not added up per event, so clamping or
  // resistance does not build up an error between pointer and content.
  Vector2 position = content_start_ + (local - pointer_start_);
  if (movementType == MovementType::Elastic) {
    // Past an edge the content follows with growing resistance.
    const Vector2 offset = OffsetAt(position);
    const Rect v = view->GetRect();
    // Adding the offset puts the content on the edge, and taking away the damped offset lets it
    // out again by less. Dragged 100 past the left edge of a view 200 wide, the offset is -100 and
    // the content ends about 43 past it.
    if (offset.x != 0) position.x = position.x + offset.x - RubberDelta(offset.x, v.width);
    if (offset.y != 0) position.y = position.y + offset.y - RubberDelta(offset.y, v.height);
  }
  MoveContentTo(position);
}

void ScrollRect::OnEndDrag(PointerEventData* d) {
  // A null event also ends the drag. The speed is left alone for LateUpdate to coast with.
  if (d && d->button != InputButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData* d) {
  RectTransform* c = content.Get();
  if (!d || !c || !IsActiveAndEnabled() || !Finite(d->scrollDelta)) return;
  Vector2 delta = d->scrollDelta;
  delta.y = -delta.y;  // the wheel down moves the content up
  if (vertical && !horizontal) {
    // With a single axis switched on, the stronger wheel direction drives it, so a sideways wheel
    // can scroll a vertical list and the other way round.
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  MoveContentTo(c->AnchoredPosition() + delta * scrollSensitivity);
}

}  // namespace engine::ui

using engine::ui::ScrollRect;
using engine::ui::detail::SerializedProperty;

ENGINE_REGISTER_ENUM(engine::ui::MovementType, "UI.ScrollRect.MovementType") {
  using M = engine::ui::MovementType;
  e.Value("Unrestricted", M::Unrestricted).Value("Elastic", M::Elastic).Value("Clamped", M::Clamped);
}

// Values set by name go through the same setters as code, so their limits apply here too, such as
// decelerationRate being held to 0..1.
ENGINE_REGISTER_CLASS(ScrollRect, "UI.ScrollRect") {
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "content", &ScrollRect::Content, &ScrollRect::SetContent);
  SerializedProperty(c, "viewport", &ScrollRect::Viewport, &ScrollRect::SetViewport);
  SerializedProperty(c, "horizontal", &ScrollRect::Horizontal, &ScrollRect::SetHorizontal);
  SerializedProperty(c, "vertical", &ScrollRect::Vertical, &ScrollRect::SetVertical);
  SerializedProperty(c, "movementType", &ScrollRect::GetMovementType, &ScrollRect::SetMovementType);
  SerializedProperty(c, "inertia", &ScrollRect::Inertia, &ScrollRect::SetInertia);
  SerializedProperty(c, "elasticity", &ScrollRect::Elasticity, &ScrollRect::SetElasticity);
  SerializedProperty(c, "decelerationRate", &ScrollRect::DecelerationRate, &ScrollRect::SetDecelerationRate);
  c.Property("velocity", &ScrollRect::Velocity, &ScrollRect::SetVelocity);
  SerializedProperty(c, "scrollSensitivity", &ScrollRect::ScrollSensitivity, &ScrollRect::SetScrollSensitivity);
  c.Field("onValueChanged", &ScrollRect::onValueChanged);
  c.Property("normalizedPosition", &ScrollRect::NormalizedPosition, &ScrollRect::SetNormalizedPosition);
  c.Property("horizontalNormalizedPosition", &ScrollRect::HorizontalNormalizedPosition,
             &ScrollRect::SetHorizontalNormalizedPosition);
  c.Property("verticalNormalizedPosition", &ScrollRect::VerticalNormalizedPosition,
             &ScrollRect::SetVerticalNormalizedPosition);
  c.Method("StopMovement", &ScrollRect::StopMovement);
  c.Method("OnBeginDrag", &ScrollRect::OnBeginDrag);
  c.Method("OnDrag", &ScrollRect::OnDrag);
  c.Method("OnEndDrag", &ScrollRect::OnEndDrag);
}
