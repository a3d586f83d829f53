#pragma once
// Layout: sizes that components ask for (LayoutSource: minimum, preferred and flexible width and
// height), the layout element that sets them by hand, and the groups that place their children:
// horizontal, vertical and grid.
//
// A layout is rebuilt in the canvas update when it was marked: a group marks itself when it is
// switched on or off, when a setting changes, and when its children are added, removed,
// reordered, shown or hidden or change size; sources mark their group when their preferred sizes
// change. The rebuild starts at the layout root (the topmost group in an unbroken chain of
// groups above the changed object) and runs four passes over its subtree: widths asked for
// (children first), widths set (parents first), then the same for heights. Each pass visits each
// object once, so one change costs time linear in the number of children.

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine::ui {

class RectTransform;

// What a component asks of the layout. A value below 0 means "no opinion" (LayoutElement uses it).
class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float MinWidth() const { return 0; }
  virtual float PreferredWidth() const { return 0; }
  virtual float FlexibleWidth() const { return -1; }
  virtual float MinHeight() const { return 0; }
  virtual float PreferredHeight() const { return 0; }
  virtual float FlexibleHeight() const { return -1; }
  // Higher wins over lower when several components of one object answer.
  virtual int LayoutPriority() const { return 0; }
};

// The combined answers of the components of one object (the highest priority that has an
// opinion wins; within one priority the largest value).
struct LayoutUtility {
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);
  static float GetFlexibleSize(const RectTransform& rect, int axis);
  // All three in one pass over the components.
  static void GetSizes(const RectTransform& rect, int axis, float& min, float& preferred, float& flexible);
  // Whether the object is left out of its group's layout (an enabled LayoutElement says so).
  static bool IgnoresLayout(const RectTransform& rect);
};

class LayoutElement : public Component, public LayoutSource {
 public:
  bool IgnoreLayout() const { return ignore_layout_; }
  void SetIgnoreLayout(bool v);
  float MinWidth() const override { return min_width_; }
  float MinHeight() const override { return min_height_; }
  float PreferredWidth() const override { return preferred_width_; }
  float PreferredHeight() const override { return preferred_height_; }
  float FlexibleWidth() const override { return flexible_width_; }
  float FlexibleHeight() const override { return flexible_height_; }
  int LayoutPriority() const override { return layout_priority_; }
  void SetMinWidth(float v);
  void SetMinHeight(float v);
  void SetPreferredWidth(float v);
  void SetPreferredHeight(float v);
  void SetFlexibleWidth(float v);
  void SetFlexibleHeight(float v);
  void SetLayoutPriority(int v);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Changed();
  bool ignore_layout_ = false;
  float min_width_ = -1, min_height_ = -1, preferred_width_ = -1, preferred_height_ = -1;
  float flexible_width_ = -1, flexible_height_ = -1;
  int layout_priority_ = 1;
};

struct Padding {
  int left = 0, right = 0, top = 0, bottom = 0;
  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
  friend bool operator==(Padding, Padding) = default;
};

// Child alignment: UpperLeft 0, UpperCenter 1, UpperRight 2, MiddleLeft 3, MiddleCenter 4,
// MiddleRight 5, LowerLeft 6, LowerCenter 7, LowerRight 8.
class LayoutGroup : public Component, public LayoutSource {
 public:
  Padding GetPadding() const { return padding_; }
  void SetPadding(Padding p);
  int ChildAlignment() const { return child_alignment_; }
  void SetChildAlignment(int a);

  float MinWidth() const override { return total_min_[0]; }
  float PreferredWidth() const override { return total_preferred_[0]; }
  float FlexibleWidth() const override { return total_flexible_[0]; }
  float MinHeight() const override { return total_min_[1]; }
  float PreferredHeight() const override { return total_preferred_[1]; }
  float FlexibleHeight() const override { return total_flexible_[1]; }

  // Places the children along an axis (the rebuild calls these after the inputs).
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
  // The children that take part, as of the last horizontal input pass.
  const std::vector<RectTransform*>& RectChildren() const { return rect_children_; }

  // Marks this group's layout root for a rebuild in the next canvas update.
  void SetDirty();
  // Layout bookkeeping (the UI layer's).
  bool queued_ = false;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void CollectChildren();
  void SetLayoutInputForAxis(float total_min, float total_preferred, float total_flexible, int axis);
  float GetStartOffset(int axis, float required_space_without_padding) const;
  float GetAlignmentOnAxis(int axis) const;
  void SetChildAlongAxis(RectTransform* rect, int axis, float pos) const;
  void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) const;
  float TotalMin(int axis) const { return total_min_[axis]; }
  float TotalPreferred(int axis) const { return total_preferred_[axis]; }
  float TotalFlexible(int axis) const { return total_flexible_[axis]; }
  Vector2 OwnSize() const;

  Padding padding_;
  int child_alignment_ = 0;
  std::vector<RectTransform*> rect_children_;  // valid within one rebuild

 private:
  float total_min_[2] = {0, 0};
  float total_preferred_[2] = {0, 0};
  float total_flexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return spacing_; }
  void SetSpacing(float s);
  bool ChildForceExpandWidth() const { return force_expand_[0]; }
  bool ChildForceExpandHeight() const { return force_expand_[1]; }
  bool ChildControlWidth() const { return control_[0]; }
  bool ChildControlHeight() const { return control_[1]; }
  bool ReverseArrangement() const { return reverse_; }
  void SetChildForceExpandWidth(bool v);
  void SetChildForceExpandHeight(bool v);
  void SetChildControlWidth(bool v);
  void SetChildControlHeight(bool v);
  void SetReverseArrangement(bool v);

 protected:
  void CalcAlongAxis(int axis, bool is_vertical);
  void SetChildrenAlongAxis(int axis, bool is_vertical);

 private:
  void GetChildSizes(RectTransform* child, int axis, bool control, bool expand, float& min, float& preferred,
                     float& flexible) const;
  struct ChildSizes {
    float min, preferred, flexible;
  };
  std::vector<ChildSizes> sizes_[2];  // per axis, from the input pass to the placing pass
  float spacing_ = 0;
  bool force_expand_[2] = {true, true};
  bool control_[2] = {true, true};
  bool reverse_ = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

enum class GridCorner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
enum class GridAxis { Horizontal = 0, Vertical = 1 };
enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

class GridLayoutGroup : public LayoutGroup {
 public:
  GridCorner StartCorner() const { return start_corner_; }
  void SetStartCorner(GridCorner c);
  GridAxis StartAxis() const { return start_axis_; }
  void SetStartAxis(GridAxis a);
  Vector2 CellSize() const { return cell_size_; }
  void SetCellSize(Vector2 s);
  Vector2 GetSpacing() const { return spacing_; }
  void SetSpacing(Vector2 s);
  GridConstraint Constraint() const { return constraint_; }
  void SetConstraint(GridConstraint c);
  int ConstraintCount() const { return constraint_count_; }
  void SetConstraintCount(int n);  // at least 1

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void SetCellsAlongAxis(int axis);
  GridCorner start_corner_ = GridCorner::UpperLeft;
  GridAxis start_axis_ = GridAxis::Horizontal;
  Vector2 cell_size_{100, 100};
  Vector2 spacing_{0, 0};
  GridConstraint constraint_ = GridConstraint::Flexible;
  int constraint_count_ = 2;
};

// Rebuilding layouts.
struct LayoutRebuilder {
  // Marks the layout root that `rect` belongs to (the topmost group in an unbroken chain of groups
  // above it, or its parent's group) for the next canvas update.
  static void MarkLayoutForRebuild(RectTransform* rect);
  // Rebuilds the layout root of `rect` now.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // Rebuilds the marked layouts (the canvas update calls this).
  static void RebuildMarked();
  // True while a rebuild runs (rectangle changes made by groups do not mark layouts again).
  static bool InRebuild();
};

}  // namespace engine::ui
