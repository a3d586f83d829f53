#pragma once
// Masks: clip rectangles for the graphics below them. RectMask2D clips to its own rectangle; Mask
// clips to the rectangle of the graphic on its object (and may hide that graphic). Masks nest: the
// clip is the intersection. Only maskable graphics are clipped. Masks also refuse pointer rays
// outside their rectangle (RaycastFilter), so hidden parts cannot be clicked.

#include "engine/ui/graphic.h"

namespace engine::ui {

class RectMask2D : public Component, public RaycastFilter {
 public:
  bool AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class Mask : public Component, public RaycastFilter {
 public:
  bool ShowMaskGraphic() const { return show_mask_graphic_; }
  void SetShowMaskGraphic(bool v);
  bool AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool show_mask_graphic_ = true;
};

}  // namespace engine::ui
