#pragma once
// Canvases, their scaler and canvas groups, and the canvas update.
//
// A root canvas (one with no enabled canvas above it) drives its object's RectTransform: in the
// screen-space modes its rectangle is the screen divided by the scale factor, centred on the
// screen, so that one canvas unit is ScaleFactor() screen pixels (under an overlay canvas with
// scale factor 1, one world unit is one screen pixel). Nested canvases draw in their parent's
// order unless they override the sorting.
//
// The canvas update runs each frame after LateUpdate: scalers follow the screen size, layouts that
// were marked are rebuilt once, meshes of changed graphics are rebuilt, and the draw list is made
// again. When nothing changed nothing is done and the draw list stays as it was. When only some
// objects moved or some graphics changed their mesh, colour or texture, just those graphics are
// written again into the kept draw list (see docs/ui.md, "Incremental canvas update").

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class Graphic;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
 public:
  RenderMode GetRenderMode() const { return renderMode; }
  void SetRenderMode(RenderMode m);
  // The camera of a camera-mode canvas (none: drawn as an overlay). Also the event camera.
  Camera* WorldCamera() const { return worldCamera.Get(); }
  void SetWorldCamera(Camera* c);
  float PlaneDistance() const { return planeDistance; }
  void SetPlaneDistance(float d);

  // Screen pixels per canvas unit. Set by a CanvasScaler on the same object, or by hand; nested
  // canvases use their root's.
  float ScaleFactor() const;
  void SetScaleFactor(float f);
  float OwnScaleFactor() const { return scaleFactor; }
  float ReferencePixelsPerUnit() const { return referencePixelsPerUnit; }
  void SetReferencePixelsPerUnit(float v);

  bool OverrideSorting() const { return overrideSorting; }
  void SetOverrideSorting(bool v);
  // The canvas's own order, or (nested without override) its parent's.
  int SortingOrder() const;
  void SetSortingOrder(int order);
  int OwnSortingOrder() const { return sortingOrder; }

  bool IsRootCanvas() const;
  Canvas* RootCanvas() const;
  // The canvas that sorts this one: itself when root or overriding, else its parent's.
  const Canvas* SortingCanvas() const;

  // The event camera of this canvas: none for overlay canvases (and camera-mode ones without a
  // camera), else the world camera.
  Camera* EventCamera() const;

  // The graphics of this canvas (nested canvases without override sorting included), in drawing
  // order, as of the last canvas update (the event system's raycaster walks them back to front).
  const std::vector<Ref<Graphic>>& GraphicsInDrawOrder() const { return graphics_; }

  // The UI layer's own bookkeeping.
  std::vector<Ref<Graphic>>& MutableGraphics() { return graphics_; }
  void DriveRootRect();
  // A camera-mode root canvas follows its camera when the camera moved or changed its view.
  void FollowCamera();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // Serialised under these names (scene files, scripts), written through the setters.
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  float planeDistance = 100.0f;
  float scaleFactor = 1.0f;
  float referencePixelsPerUnit = 100.0f;
  bool overrideSorting = false;
  int sortingOrder = 0;
  std::vector<Ref<Graphic>> graphics_;
  // The camera as the root rect was last placed for it.
  Vector3 camera_position_;
  Quaternion camera_rotation_;
  float camera_view_ = -1;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

// Sets the scale factor of the canvas on its object from the screen size.
class CanvasScaler : public Component {
 public:
  ScaleMode UiScaleMode() const { return uiScaleMode; }
  void SetUiScaleMode(ScaleMode m);
  float GetScaleFactor() const { return scaleFactor; }
  void SetScaleFactor(float f);
  Vector2 ReferenceResolution() const { return referenceResolution; }
  void SetReferenceResolution(Vector2 r);
  ScreenMatchMode GetScreenMatchMode() const { return screenMatchMode; }
  void SetScreenMatchMode(ScreenMatchMode m);
  float MatchWidthOrHeight() const { return matchWidthOrHeight; }
  void SetMatchWidthOrHeight(float m);
  float ReferencePixelsPerUnit() const { return referencePixelsPerUnit; }
  void SetReferencePixelsPerUnit(float v);

  // The scale factor for a screen of this size.
  float ComputeScaleFactor(float screen_width, float screen_height) const;
  // Applies it to the canvas now (the canvas update does this when the screen or a setting changes).
  void Apply();

 protected:
  void OnEnable() override;

 private:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;
  Vector2 referenceResolution{800.0f, 600.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.0f;
  float referencePixelsPerUnit = 100.0f;
};

// Alpha, interactable and blocks-rays for a subtree. Groups combine down the hierarchy (alphas
// multiply; interactable and blocks-rays hold only when every group says so) up to a group that
// ignores its parents.
class CanvasGroup : public Component {
 public:
  float Alpha() const { return alpha; }
  void SetAlpha(float a);
  bool Interactable() const { return interactable; }
  void SetInteractable(bool v);
  bool BlocksRaycasts() const { return blocksRaycasts; }
  void SetBlocksRaycasts(bool v);
  bool IgnoreParentGroups() const { return ignoreParentGroups; }
  void SetIgnoreParentGroups(bool v);

  // The combined values for an object, from the enabled groups at and above it.
  static float GroupAlpha(const GameObject* go);
  static bool GroupsAllowInteraction(const GameObject* go);
  static bool GroupsBlockRaycasts(const GameObject* go);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// The canvas update, for code that must read laid-out positions at once.
struct CanvasUpdate {
  // Rebuilds the layout of the layout root that `rect` belongs to, now.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // Runs the whole canvas update now: every pending layout, mesh and the draw list.
  static void ForceUpdateCanvases();
  // Marks the UI as changed, so that the next canvas update makes the draw list again.
  static void MarkChanged();
  // How many times meshes, layouts and draw lists were rebuilt (tests and benchmarks).
  struct Counters {
    std::uint64_t meshes = 0;
    std::uint64_t layouts = 0;
    std::uint64_t draw_lists = 0;
    // Of those draw lists, the ones patched in place (only moved or changed graphics written).
    std::uint64_t patched_draw_lists = 0;
    // Graphics written again by patches.
    std::uint64_t patched_graphics = 0;
  };
  static Counters GetCounters();
};

}  // namespace engine::ui
