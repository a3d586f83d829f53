/*
 * Computes rectangles from anchors, pivot, size delta and anchored position, and keeps the
 * transform's local position in step with them. Sizes are not cached: they are worked out from the
 * parent's rectangle on demand. Setters store their value, then call ApplyLocalPosition, then
 * NotifyRectChanged, which carries a size change down to the children and marks layout groups. A
 * local position set from outside takes the opposite way and rewrites the anchored position. The
 * utility functions at the end cast screen points onto a rectangle's plane.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/layout.h"

namespace engine::ui {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// The rectangle

Rect RectTransform::ParentRect() const {
  const RectTransform* parent = detail::AsRect(Parent());
  return parent ? parent->GetRect() : Rect{};
}

// The anchors take a share of the parent's size and the size delta is added. Parent width 200,
// anchors 0.25 to 0.75 and delta 10 give 100 + 10 = 110. ParentRect calls back into this for the
// parent, so the cost grows with the depth of the hierarchy.
Vector2 RectTransform::Size() const {
  Rect p = ParentRect();
  Vector2 span = anchor_max_ - anchor_min_;
  return {p.width * span.x + size_delta_.x, p.height * span.y + size_delta_.y};
}

// In local space the pivot is the origin: width 100 with pivot 0.25 runs from x = -25 to 75.
Rect RectTransform::GetRect() const {
  Vector2 s = Size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

// The order is fixed: minimum corner, then maximum y, then maximum of both, then maximum x.
// GetWorldCorners keeps it.
std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = GetRect();
  return {Vector3{r.x, r.y, 0}, Vector3{r.x, r.YMax(), 0}, Vector3{r.XMax(), r.YMax(), 0}, Vector3{r.XMax(), r.y, 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto c = GetLocalCorners();
  for (auto& p : c) p = TransformPoint(p);
  return c;
}

// The point in the parent's local space from which the anchored position is measured: the pivot's
// place between the two anchors. For a parent running from x = -100 to 100, anchors 0 and 1 and
// pivot 0.25, it is -100 + 200 * 0.25 = -50.
Vector2 RectTransform::AnchorReference(Vector2 parent_size, Vector2 parent_min) const {
  Vector2 a = Lerp(anchor_min_, anchor_max_, pivot_);
  return parent_min + Mul(parent_size, a);
}

// Distance of the minimum corner from the minimum anchor; OffsetMax is the same for the maximum
// corner. The parent's size cancels out, so neither needs ParentRect.
Vector2 RectTransform::OffsetMin() const { return anchored_position_ - Mul(size_delta_, pivot_); }
Vector2 RectTransform::OffsetMax() const {
  return anchored_position_ + Mul(size_delta_, Vector2{1 - pivot_.x, 1 - pivot_.y});
}

// ---------------------------------------------------------------------------------------------
// Keeping the local position in step

void RectTransform::ApplyLocalPosition() {
  Rect p = ParentRect();
  Vector2 ref = AnchorReference({p.width, p.height}, {p.x, p.y});
  Vector3 lp = LocalPosition();
  // Anchors act on x and y only, so z is carried over.
  SetLocalPositionQuiet({ref.x + anchored_position_.x, ref.y + anchored_position_.y, lp.z});
}

void RectTransform::DeriveAnchoredPosition() {
  Rect p = ParentRect();
  Vector2 ref = AnchorReference({p.width, p.height}, {p.x, p.y});
  Vector3 lp = LocalPosition();
  anchored_position_ = {lp.x - ref.x, lp.y - ref.y};
}

void RectTransform::OnLocalTransformChanged(int kinds) {
  // Rotation and scale do not enter the anchored position, so only a position change derives it
  // again.
  if (kinds & kPositionChanged) DeriveAnchoredPosition();
  detail::MarkMoved(this);
}

void RectTransform::OnParentChanged(bool world_position_stays) {
  detail::MarkStructureChanged();
  // With the world position kept, the local position (already set) gives the anchored position;
  // otherwise the anchored position stays and the local position follows the new parent.
  if (world_position_stays) {
    DeriveAnchoredPosition();
  } else {
    ApplyLocalPosition();
  }
  // The anchors now span a different parent, so the size may differ even when the world position
  // was kept.
  NotifyRectChanged(true);
}

void RectTransform::OnChildrenChanged() {
  if (!IsAlive()) return;
  detail::MarkStructureChanged();
  // An object about to be destroyed must not queue its group for a rebuild.
  if (GetGameObject() && !GetGameObject()->IsDestroyRequested()) {
    if (auto* group = detail::EnabledLayoutGroup(this)) group->SetDirty();
  }
}

void RectTransform::OnEnable() {
  detail::MarkStructureChanged();
  LayoutRebuilder::MarkLayoutForRebuild(this);
}

void RectTransform::OnDisable() {
  detail::MarkStructureChanged();
  LayoutRebuilder::MarkLayoutForRebuild(this);
}

// The anchored position stays and the local position is worked out again. With both anchors at one
// point the size cannot change, so the walk down the hierarchy stops here.
void RectTransform::ParentRectChanged() {
  ApplyLocalPosition();
  // Stretched on an axis: the size follows the parent's.
  NotifyRectChanged(anchor_min_.x != anchor_max_.x || anchor_min_.y != anchor_max_.y);
}

// Call this only after the fields and the local position are updated, because the children read
// this rectangle while they are being notified.
void RectTransform::NotifyRectChanged(bool size_changed) {
  if (size_changed) {
    detail::MarkChanged();
  } else {
    detail::MarkMoved(this);
  }
  if (!GetGameObject()) return;
  if (size_changed) {
    for (Transform* child : Children()) {
      if (auto* rt = detail::AsRect(child)) rt->ParentRectChanged();
    }
  }
  // During a rebuild the groups themselves move and resize children; marking here would queue the
  // same layouts again.
  if (!LayoutRebuilder::InRebuild()) {
    // A group lays its children out again when its own size or a child's changes.
    if (size_changed) {
      if (auto* group = detail::EnabledLayoutGroup(this)) group->SetDirty();
    }
    // Reached by a mere move too, so a child moved by hand also marks its parent's group.
    if (auto* group = detail::EnabledLayoutGroup(Parent())) group->SetDirty();
  }
}

// ---------------------------------------------------------------------------------------------
// Setters

void RectTransform::SetAnchorMin(Vector2 v) {
  if (v == anchor_min_) return;
  anchor_min_ = v;
  ApplyLocalPosition();
  NotifyRectChanged(true);
}

void RectTransform::SetAnchorMax(Vector2 v) {
  if (v == anchor_max_) return;
  anchor_max_ = v;
  ApplyLocalPosition();
  NotifyRectChanged(true);
}

void RectTransform::SetPivot(Vector2 v) {
  if (v == pivot_) return;
  pivot_ = v;
  ApplyLocalPosition();
  // The size is the same, but the rectangle shifts around its origin, so the children must be
  // placed again; passing false would skip them.
  NotifyRectChanged(true);
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  if (v == anchored_position_) return;
  anchored_position_ = v;
  ApplyLocalPosition();
  NotifyRectChanged(false);
}

void RectTransform::SetSizeDelta(Vector2 v) {
  if (v == size_delta_) return;
  size_delta_ = v;
  ApplyLocalPosition();
  NotifyRectChanged(true);
}

// Moves the minimum corner and leaves the maximum one in place. With delta 100, pivot 0.5 and
// position 0 the offsets are -50 and 50; setting -30 gives delta 80 and position 10, and OffsetMax
// is still 10 + 40 = 50.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 offset = v - OffsetMin();
  size_delta_ = size_delta_ - offset;
  anchored_position_ = anchored_position_ + Mul(offset, Vector2{1 - pivot_.x, 1 - pivot_.y});
  ApplyLocalPosition();
  NotifyRectChanged(true);
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 offset = v - OffsetMax();
  size_delta_ = size_delta_ + offset;
  // Growing by 40 with pivot 0.25 shifts the position by 10, which holds the minimum corner still.
  anchored_position_ = anchored_position_ + Mul(offset, pivot_);
  ApplyLocalPosition();
  NotifyRectChanged(true);
}

// Solves Size() for the delta: width 150 in a parent of 200 with anchors 0 to 0.5 needs 150 - 100
// = 50. The axis cast relies on Axis::Horizontal being 0.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int a = static_cast<int>(axis);
  Rect p = ParentRect();
  Vector2 sd = size_delta_;
  if (a == 0) {
    sd.x = size - p.width * (anchor_max_.x - anchor_min_.x);
  } else {
    sd.y = size - p.height * (anchor_max_.y - anchor_min_.y);
  }
  SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  auto comp = [axis](Vector2& v) -> float& { return axis == 0 ? v.x : v.y; };
  // Works on copies so that all four values are compared once and applied with a single
  // notification.
  Vector2 amin = anchor_min_, amax = anchor_max_, sd = size_delta_, ap = anchored_position_;
  comp(amin) = anchor;
  comp(amax) = anchor;
  comp(sd) = size;
  float piv = axis == 0 ? pivot_.x : pivot_.y;
  // The position is that of the pivot, measured from the edge. For the right edge, inset 10, size
  // 100 and pivot 0.5 give -10 - 50 = -60, so the rectangle spans -110 to -10.
  comp(ap) = end ? -inset - size * (1 - piv) : inset + size * piv;
  if (amin == anchor_min_ && amax == anchor_max_ && sd == size_delta_ && ap == anchored_position_) return;
  bool size_changed = !(amin == anchor_min_ && amax == anchor_max_ && sd == size_delta_);
  anchor_min_ = amin;
  anchor_max_ = amax;
  size_delta_ = sd;
  anchored_position_ = ap;
  ApplyLocalPosition();
  NotifyRectChanged(size_changed);
}

// Starts at this object itself; a disabled canvas is passed over and the search goes on upwards.
Canvas* RectTransform::GetCanvas() const {
  for (const Transform* t = this; t; t = t->Parent()) {
    for (Canvas* c : t->GetGameObject()->GetComponents<Canvas>()) {
      if (c->IsActiveAndEnabled()) return c;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Helpers

GameObject* UiObject(std::string name, Transform* parent) {
  GameObject* go = GameObject::CreateWith<RectTransform>(std::move(name));
  // With false, the new object keeps its anchored position and its local position follows the
  // parent.
  if (parent) go->GetTransform()->SetParent(parent, false);
  return go;
}

RectTransform* RectOf(const GameObject* go) { return go ? detail::AsRect(go->GetTransform()) : nullptr; }
RectTransform* RectOf(const Component* c) { return c ? RectOf(c->GetGameObject()) : nullptr; }

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screen_point,
                                                              const Camera* camera, Vector3& world_point) {
  // Without a camera, screen coordinates count as world coordinates and the ray runs along z.
  Ray ray = camera ? camera->ScreenPointToRay(screen_point) : Ray{{screen_point.x, screen_point.y, 0}, {0, 0, 1}};
  Vector3 normal = rect.Rotation() * Vector3{0, 0, 1};
  Vector3 on_plane = rect.Position();
  float denom = Dot(ray.direction, normal);
  // The ray is parallel to the plane; world_point is left unwritten.
  if (std::fabs(denom) < 1e-6f) return false;
  float t = Dot(on_plane - ray.origin, normal) / denom;
  // A hit behind the camera's ray does not count. Without a camera a negative t is valid: point
  // (30, 40) on an unrotated plane at z = -5 gives t = -5 and (30, 40, -5).
  if (camera && t < 0) return false;
  world_point = ray.origin + ray.direction * t;
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen_point,
                                                              const Camera* camera, Vector2& local_point) {
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screen_point, camera, world)) return false;
  Vector3 local = rect.InverseTransformPoint(world);
  local_point = {local.x, local.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen_point,
                                                        const Camera* camera) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screen_point, camera, local)) return false;
  Rect r = rect.GetRect();
  // All four edges count as inside, so a point on the shared border of two rectangles hits both.
  return local.x >= r.x && local.x <= r.XMax() && local.y >= r.y && local.y <= r.YMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world_point) {
  if (!camera) return {world_point.x, world_point.y};
  Vector3 s = camera->WorldToScreenPoint(world_point);
  return {s.x, s.y};
}

}  // namespace engine::ui

using engine::ui::Axis;
using engine::ui::Edge;
using engine::ui::RectTransform;

ENGINE_REGISTER_ENUM(Axis, "RectTransform.Axis") {
  e.Value("Horizontal", Axis::Horizontal).Value("Vertical", Axis::Vertical);
}
ENGINE_REGISTER_ENUM(Edge, "RectTransform.Edge") {
  e.Value("Left", Edge::Left).Value("Right", Edge::Right).Value("Top", Edge::Top).Value("Bottom", Edge::Bottom);
}

// The five stored values go through SerializedProperty; the offsets and the rectangle are computed
// from them and are plain properties.
ENGINE_REGISTER_CLASS(RectTransform, "RectTransform") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Transform>().Factory();
  SerializedProperty(c, "anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin);
  SerializedProperty(c, "anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax);
  SerializedProperty(c, "pivot", &RectTransform::Pivot, &RectTransform::SetPivot);
  SerializedProperty(c, "sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta);
  SerializedProperty(c, "anchoredPosition", &RectTransform::AnchoredPosition, &RectTransform::SetAnchoredPosition);
  c.Property("offsetMin", &RectTransform::OffsetMin, &RectTransform::SetOffsetMin);
  c.Property("offsetMax", &RectTransform::OffsetMax, &RectTransform::SetOffsetMax);
  c.Property("rect", &RectTransform::GetRect);
  c.Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
  c.Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge);
  c.Method("GetWorldCorners", [](RectTransform& self) {
    auto corners = self.GetWorldCorners();
    return std::vector<engine::Vector3>(corners.begin(), corners.end());
  });
  c.Method("GetLocalCorners", [](RectTransform& self) {
    auto corners = self.GetLocalCorners();
    return std::vector<engine::Vector3>(corners.begin(), corners.end());
  });
}

using engine::ui::RectTransformUtility;

// The wrappers take pointers: a null rect gives false and leaves the output alone, while a null
// camera is passed on and selects the case without a camera.
ENGINE_REGISTER_CLASS(RectTransformUtility, "RectTransformUtility") {
  using engine::Camera;
  using engine::Vector2;
  using engine::Vector3;
  c.StaticMethod("ScreenPointToLocalPointInRectangle",
                 [](RectTransform* rect, Vector2 point, Camera* camera, Vector2& local) {
                   return rect && RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, point, camera, local);
                 });
  c.StaticMethod("ScreenPointToWorldPointInRectangle",
                 [](RectTransform* rect, Vector2 point, Camera* camera, Vector3& world) {
                   return rect && RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, point, camera, world);
                 });
  c.StaticMethod("RectangleContainsScreenPoint", [](RectTransform* rect, Vector2 point, Camera* camera) {
    return rect && RectTransformUtility::RectangleContainsScreenPoint(*rect, point, camera);
  });
  c.StaticMethod("WorldToScreenPoint", [](Camera* camera, Vector3 world) {
    return RectTransformUtility::WorldToScreenPoint(camera, world);
  });
}
