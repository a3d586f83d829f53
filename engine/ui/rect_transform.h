#pragma once
// RectTransform: the transform of UI objects. A rectangle placed relative to its parent's
// rectangle by anchors (fractions of the parent's rectangle), a pivot (a fraction of its own
// rectangle), the anchored position (the pivot relative to the anchors' reference point) and the
// size delta (the size beyond the distance between the anchors).
//
// Make UI objects with GameObject::CreateWith<RectTransform>("Name") (or UiObject(), below); scene
// files say "type": "RectTransform" in an object's components. The local position is derived: it
// follows the anchored position and the parent's rectangle, and setting it (or the world position)
// moves the anchored position.

#include <array>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class Canvas;

enum class Axis { Horizontal = 0, Vertical = 1 };
enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

class RectTransform : public Transform {
 public:
  RectTransform() = default;

  Vector2 AnchorMin() const { return anchor_min_; }
  Vector2 AnchorMax() const { return anchor_max_; }
  Vector2 Pivot() const { return pivot_; }
  Vector2 AnchoredPosition() const { return anchored_position_; }
  Vector2 SizeDelta() const { return size_delta_; }
  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetPivot(Vector2 v);
  void SetAnchoredPosition(Vector2 v);
  void SetSizeDelta(Vector2 v);

  // The corner offsets of the rectangle from its anchors: lower-left and upper-right.
  Vector2 OffsetMin() const;
  Vector2 OffsetMax() const;
  void SetOffsetMin(Vector2 v);
  void SetOffsetMax(Vector2 v);

  // The rectangle in local space (the pivot at the origin).
  Rect GetRect() const;
  Vector2 Size() const;
  // Corners in local or world space: bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // Sets the size along an axis keeping the anchors (the size delta changes).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors the rectangle to one edge of its parent, `inset` from it, with the given size.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // The rectangle of the parent (zero when the parent is no RectTransform).
  Rect ParentRect() const;

  // The nearest canvas at or above this object (enabled, on an active object), or none.
  Canvas* GetCanvas() const;

  // Change bookkeeping (the UI layer's): a change of the rectangle's size or place.
  void NotifyRectChanged(bool size_changed);
  // Counts kept by the layout components on this object, so that the layout passes skip objects
  // without them quickly: enabled layout groups, and enabled layout elements that ignore layout.
  int layout_groups_ = 0;
  int layout_ignorers_ = 0;
  // Canvases (awake), and enabled canvas groups and masks, on this object: the walk looks at an
  // object's components in full only when there is one.
  int walk_specials_ = 0;
  // What the last full canvas walk (generation `walk_gen_`) found here, so that a move below can
  // be drawn again from this object down without walking the rest of the canvas: the map from
  // local space to the screen, the rectangle, the group alpha and clip handed in, and those its
  // own graphic was drawn with (after the groups and masks on this object; hidden by a mask).
  float walk_m_[2][4] = {};
  Rect walk_rect_{};
  float walk_alpha_ = 1.0f;
  ClipRect walk_clip_{};
  float walk_draw_alpha_ = 1.0f;
  ClipRect walk_draw_clip_{};
  bool walk_hide_ = false;
  bool walk_root_ = false;
  std::uint64_t walk_gen_ = 0;
  // The canvas update this object was last queued as moved for (queued once per update).
  std::uint64_t moved_stamp_ = 0;

 protected:
  void OnLocalTransformChanged(int kinds) override;
  void OnParentChanged(bool world_position_stays) override;
  void OnChildrenChanged() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Canvas;
  Vector2 AnchorReference(Vector2 parent_size, Vector2 parent_min) const;
  void ApplyLocalPosition();      // local position from the anchored position
  void DeriveAnchoredPosition();  // anchored position from the local position
  void ParentRectChanged();       // the parent's rectangle changed

  Vector2 anchor_min_{0.5f, 0.5f};
  Vector2 anchor_max_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchored_position_;
  Vector2 size_delta_{100.0f, 100.0f};
  bool applying_ = false;
};

// Makes an active UI object (with a RectTransform) under `parent` (none: a scene root).
GameObject* UiObject(std::string name, Transform* parent = nullptr);
// The RectTransform of an object, or none.
RectTransform* RectOf(const GameObject* go);
RectTransform* RectOf(const Component* c);

// Screen points (pixels, origin bottom-left) and rectangles. `camera` is the event camera: none
// for overlay canvases, where one world unit is one screen pixel.
struct RectTransformUtility {
  // The point in the rectangle's local space where the ray through `screen_point` meets the
  // rectangle's plane; false when it does not meet it (the point is then left as it was).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen_point,
                                                 const Camera* camera, Vector2& local_point);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screen_point,
                                                 const Camera* camera, Vector3& world_point);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen_point, const Camera* camera);
  // A world point on the screen: through the camera, or as it is without one.
  static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world_point);
};

}  // namespace engine::ui
