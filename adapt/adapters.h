#pragma once
// The eight adapters and their configuration records (docs/anim.md, "Orientation adapters").
// Configurations are stored with the scene (fields LandscapeConfig and PortraitConfig, records of
// the names below); a record made by code has every field zero, false or empty.

#include <string>
#include <vector>

#include "adapt/adapt_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace ScreenAdapt {

struct AnimatorAdaptConfig {
  // Each entry "type|name|value": int, float (a decimal number with a dot, whatever the
  // machine's locale), bool (true or false in any case), or trigger (no value).
  std::vector<std::string> animParams;
  std::string animName;  // the state to play after the parameters; empty plays none
};
struct CallbackAdaptConfig {
  std::string param;
  StringEvent changeCallback;
};
struct CameraAdaptConfig {
  float orthographicSize = 0;
};
struct CanvasAdaptConfig {
  engine::Vector2 referenceResolution;
  float matchWidthOrHeight = 0;
};
struct GridLayoutGroupAdaptConfig {
  engine::ui::Padding padding;
  engine::Vector2 cellSize;
  engine::Vector2 spacing;
  engine::ui::GridCorner startCorner = engine::ui::GridCorner::UpperLeft;
  engine::ui::GridAxis startAxis = engine::ui::GridAxis::Horizontal;
  int childAlignment = 0;
  engine::ui::GridConstraint constraint = engine::ui::GridConstraint::Flexible;
  int constraintCount = 0;
};
struct RectTransformAdaptConfig {
  bool useIsActive = false;
  bool isActive = false;
  engine::Vector2 anchorMin, anchorMax, sizeDelta;
  engine::Vector3 localPosition;     // stored, never written
  engine::Vector3 anchoredPosition;  // z is always 0
  engine::Vector3 localEulerAngles;
  engine::Vector3 localScale;
  engine::Vector2 pivot;
};
struct ScrollRectConfig {
  bool vertical = false;
  bool horizontal = false;
};
struct TransformAdaptConfig {
  bool updateApply = false;
  bool isActive = false;
  engine::Vector3 localPosition, localEulerAngles, localScale;
};

class AnimatorAdapt : public AdaptBase<AnimatorAdaptConfig, engine::Animator> {
 public:
  void ApplyConfig(AnimatorAdaptConfig& config) override;

 protected:
  std::string AdapterName() const override { return "AnimatorAdapt"; }
  std::string ComponentName() const override { return "Animator"; }
};

class CallbackAdapt : public AdaptBase<CallbackAdaptConfig, engine::Component> {
 public:
  void ApplyConfig(CallbackAdaptConfig& config) override { config.changeCallback.Invoke(config.param); }

 protected:
  std::string AdapterName() const override { return "CallbackAdapt"; }
  std::string ComponentName() const override { return "component"; }
};

class CameraAdapt : public AdaptBase<CameraAdaptConfig, engine::Camera> {
 public:
  void ApplyConfig(CameraAdaptConfig& config) override;
  void CopyProperty(CameraAdaptConfig& config) override;

 protected:
  std::string AdapterName() const override { return "CameraAdapt"; }
  std::string ComponentName() const override { return "Camera"; }
};

class CanvasAdapt : public AdaptBase<CanvasAdaptConfig, engine::ui::CanvasScaler> {
 public:
  void ApplyConfig(CanvasAdaptConfig& config) override;
  void CopyProperty(CanvasAdaptConfig& config) override;

 protected:
  std::string AdapterName() const override { return "CanvasAdapt"; }
  std::string ComponentName() const override { return "CanvasScaler"; }
};

class GridLayoutGroupAdapt : public AdaptBase<GridLayoutGroupAdaptConfig, engine::ui::GridLayoutGroup> {
 public:
  void ApplyConfig(GridLayoutGroupAdaptConfig& config) override;
  void CopyProperty(GridLayoutGroupAdaptConfig& config) override;

 protected:
  std::string AdapterName() const override { return "GridLayoutGroupAdapt"; }
  std::string ComponentName() const override { return "GridLayoutGroup"; }
};

class RectTransformAdapt : public AdaptBase<RectTransformAdaptConfig, engine::ui::RectTransform> {
 public:
  void ApplyConfig(RectTransformAdaptConfig& config) override;
  void CopyProperty(RectTransformAdaptConfig& config) override;

 protected:
  std::string AdapterName() const override { return "RectTransformAdapt"; }
  std::string ComponentName() const override { return "RectTransform"; }
};

// The scroll view is found by its class name ("ScrollRect") and its registered "vertical" and
// "horizontal" properties, so this library needs no link to the widget that defines it.
class ScrollRectAdapt : public AdaptBase<ScrollRectConfig, engine::Component> {
 public:
  void ApplyConfig(ScrollRectConfig& config) override;
  void CopyProperty(ScrollRectConfig& config) override;

 protected:
  engine::Component* LookUp() override;
  std::string AdapterName() const override { return "ScrollRectAdapt"; }
  std::string ComponentName() const override { return "ScrollRect"; }
};

class TransformAdapt : public AdaptBase<TransformAdaptConfig, engine::Transform> {
 public:
  void ApplyConfig(TransformAdaptConfig& config) override;
  void CopyProperty(TransformAdaptConfig& config) override;
  // After every frame's updates, applies the current configuration again when it asks to.
  void LateUpdate() override;

 protected:
  std::string AdapterName() const override { return "TransformAdapt"; }
  std::string ComponentName() const override { return "Transform"; }
};

}  // namespace ScreenAdapt
