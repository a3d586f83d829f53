/*
 * Lets two clipping components filter pointer rays by the rectangle of their own object. While
 * enabled, each adds one to a counter on that object's RectTransform, and each enable, disable or
 * real setting change is reported to the shared UI state through MarkChanged.
 */
#include "engine/ui/mask.h"

#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
// An object without a RectTransform has no rectangle to test, so the ray is accepted.
bool Inside(const Component& c, Vector2 screen_point, const Camera* camera) {
  RectTransform* rt = RectOf(&c);
  return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, screen_point, camera);
}
}  // namespace

bool RectMask2D::AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) {
  return Inside(*this, screen_point, event_camera);
}
void RectMask2D::OnEnable() {
  // A counter, not a flag: with both kinds of mask on one object, disabling one leaves the count
  // at 1.
  if (RectTransform* rt = RectOf(this)) ++rt->walk_specials_;
  detail::MarkChanged();
}
void RectMask2D::OnDisable() {
  if (RectTransform* rt = RectOf(this)) --rt->walk_specials_;
  detail::MarkChanged();
}

void Mask::SetShowMaskGraphic(bool v) {
  if (v == show_mask_graphic_) return;
  show_mask_graphic_ = v;
  detail::MarkChanged();
}
bool Mask::AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) {
  return Inside(*this, screen_point, event_camera);
}
void Mask::OnEnable() {
  if (RectTransform* rt = RectOf(this)) ++rt->walk_specials_;
  detail::MarkChanged();
}
void Mask::OnDisable() {
  if (RectTransform* rt = RectOf(this)) --rt->walk_specials_;
  detail::MarkChanged();
}

}  // namespace engine::ui

using engine::ui::Mask;
using engine::ui::RectMask2D;

ENGINE_REGISTER_CLASS(RectMask2D, "UI.RectMask2D") { c.Base<engine::Component>().Factory(); }

ENGINE_REGISTER_CLASS(Mask, "UI.Mask") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "showMaskGraphic", &Mask::ShowMaskGraphic, &Mask::SetShowMaskGraphic);
}
