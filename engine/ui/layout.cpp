/*
 * Sizes and places the children of row, column and grid groups, and decides when that work runs. A
 * change marks the topmost group of an unbroken chain of nested groups; RebuildMarked later drains
 * that queue, while ForceRebuildLayoutImmediate skips it. A rebuild makes four passes over the
 * tree: horizontal inputs, horizontal placement, vertical inputs, vertical placement. Inputs flow
 * from children to parents and placement from parents to children. The order is binding, because
 * the first pass collects the child list that the other three reuse, and heights may depend on
 * widths already set.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

// Above zero while a rebuild runs. It is a counter, not a flag, so that an inner forced rebuild
// does not end the outer one's protection.
int g_rebuild_depth = 0;

float Comp(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }

// The minimum is tested first and wins when min exceeds max, a case std::clamp does not allow.
// With value 80, min 100 and max 90 the result is 100.
float ClampLikeLayout(float value, float min, float max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// The highest priority wins, and equal priorities take the larger value. A source at priority 1
// saying 50 beats one at priority 0 saying 200, but two at priority 0 give 200.
template <class F>
float Combined(const RectTransform& rect, F&& get, float fallback) {
  float best = fallback;
  int best_priority = std::numeric_limits<int>::min();
  for (const auto& owned : rect.GetGameObject()->Components()) {
    LayoutSource* source = detail::AsLayoutSource(*owned);
    if (!source || !owned->IsActiveAndEnabled()) continue;
    float v = get(*source);
    // A negative value means no opinion. Skipping it before the priority is recorded keeps a
    // high-priority source that is silent on this size from hiding a lower one.
    if (v < 0) continue;
    int p = source->LayoutPriority();
    if (p > best_priority) {
      best_priority = p;
      best = v;
    } else if (p == best_priority && v > best) {
      best = v;
    }
  }
  return best;
}

LayoutGroup* EnabledGroup(const Transform* t) { return detail::EnabledLayoutGroup(t); }

// Climbs while the parent has an enabled group and stops at the first one without, so a plain rect
// between two groups separates their layouts. Returns null when neither the rect nor its parent
// has a group.
RectTransform* LayoutRootOf(RectTransform* rect) {
  RectTransform* root = rect;
  while (true) {
    auto* parent = detail::AsRect(root->Parent());
    if (!parent || !EnabledGroup(parent)) break;
    root = parent;
  }
  if (root == rect && !EnabledGroup(rect)) return nullptr;
  return root;
}

void CalcInputs(Transform* t, bool horizontal) {
  LayoutGroup* group = EnabledGroup(t);
  if (!group) return;
  // Children go first, because a group's totals are built from the sizes its child groups have
  // just computed.
  for (Transform* child : t->Children()) {
    if (child->GetGameObject()->ActiveInHierarchy()) CalcInputs(child, horizontal);
  }
  if (horizontal) {
    group->CalculateLayoutInputHorizontal();
  } else {
    group->CalculateLayoutInputVertical();
  }
}

void SetLayouts(Transform* t, bool horizontal) {
  LayoutGroup* group = EnabledGroup(t);
  if (!group) return;
  // The parent goes first here: it may resize its children, and a child group divides the size it
  // finds on itself.
  if (horizontal) {
    group->SetLayoutHorizontal();
  } else {
    group->SetLayoutVertical();
  }
  for (Transform* child : t->Children()) {
    if (child->GetGameObject()->ActiveInHierarchy()) SetLayouts(child, horizontal);
  }
}

void RebuildRoot(RectTransform* root) {
  // One axis is finished before the other starts. A flexible grid, for example, counts its columns
  // from its final width to learn how many rows it needs.
  ++detail::State().counters.layouts;
  ++g_rebuild_depth;
  struct Done {
    // The destructor lowers the depth even if a pass throws; a depth stuck above zero would make
    // every later mark be ignored.
    ~Done() { --g_rebuild_depth; }
  } done;
  CalcInputs(root, true);
  SetLayouts(root, true);
  CalcInputs(root, false);
  SetLayouts(root, false);
  detail::MarkChanged();
}

}  // namespace

namespace detail {
LayoutGroup* EnabledLayoutGroup(const Transform* t) {
  RectTransform* rt = AsRect(t);
  // The count kept by OnEnable and OnDisable spares a component scan on rects without a group,
  // which matters as this runs at each step of every walk.
  if (!rt || rt->layout_groups_ <= 0 || !t->GetGameObject()) return nullptr;
  for (const auto& owned : t->GetGameObject()->Components()) {
    if (!(RolesOf(*owned) & kLayoutGroupRole)) continue;
    // The role bit tested above makes the static_cast valid. With several enabled groups on one
    // object, the first in component order is used.
    if (owned->IsActiveAndEnabled()) return static_cast<LayoutGroup*>(owned.get());
  }
  return nullptr;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// LayoutUtility

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return Combined(rect, [axis](const LayoutSource& s) { return axis == 0 ? s.MinWidth() : s.MinHeight(); }, 0.0f);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  float pref = Combined(rect, [axis](const LayoutSource& s) { return axis == 0 ? s.PreferredWidth() : s.PreferredHeight(); }, 0.0f);
  // Preferred is never reported below the minimum, so callers can interpolate from one to the
  // other.
  return std::max(GetMinSize(rect, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return Combined(rect, [axis](const LayoutSource& s) { return axis == 0 ? s.FlexibleWidth() : s.FlexibleHeight(); }, 0.0f);
}

// Gets all three sizes in one scan of the components instead of one scan per size, by the same
// rules as Combined.
void LayoutUtility::GetSizes(const RectTransform& rect, int axis, float& min, float& preferred, float& flexible) {
  float v[3] = {0, 0, 0};
  // Each size has its own winning priority, so different components can supply different sizes. If
  // A (priority 1) gives min 40 and preferred -1, and B (priority 0) gives min 60 and preferred
  // 30, min is 40 and preferred is raised from 30 to 40.
  int pri[3] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
  for (const auto& owned : rect.GetGameObject()->Components()) {
    LayoutSource* source = detail::AsLayoutSource(*owned);
    if (!source || !owned->IsActiveAndEnabled()) continue;
    float got[3] = {axis == 0 ? source->MinWidth() : source->MinHeight(),
                    axis == 0 ? source->PreferredWidth() : source->PreferredHeight(),
                    axis == 0 ? source->FlexibleWidth() : source->FlexibleHeight()};
    int p = source->LayoutPriority();
    for (int k = 0; k < 3; ++k) {
      if (got[k] < 0) continue;
      if (p > pri[k]) {
        pri[k] = p;
        v[k] = got[k];
      } else if (p == pri[k] && got[k] > v[k]) {
        v[k] = got[k];
      }
    }
  }
  min = v[0];
  preferred = std::max(v[0], v[1]);
  flexible = v[2];
}

bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
  // The count covers enabled elements that ask to be ignored, so the usual child is answered
  // without a scan.
  if (rect.layout_ignorers_ <= 0) return false;
  for (const auto& owned : rect.GetGameObject()->Components()) {
    if (!(detail::RolesOf(*owned) & detail::kLayoutElementRole)) continue;
    auto* e = static_cast<LayoutElement*>(owned.get());
    if (e->IsActiveAndEnabled() && e->IgnoreLayout()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// LayoutRebuilder

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  // Placing children during a rebuild changes rects, and marks coming from that are dropped here;
  // otherwise layout could keep queueing itself.
  if (!rect || g_rebuild_depth > 0 || !rect->GetGameObject()) return;
  RectTransform* root = LayoutRootOf(rect);
  if (!root) {
    // Not in a group: its parent's group (if any) may still need to know (a child went away).
    auto* parent = detail::AsRect(rect->Parent());
    if (!parent || !EnabledGroup(parent)) return;
    root = LayoutRootOf(parent);
    if (!root) return;
  }
  LayoutGroup* group = EnabledGroup(root);
  // The flag sits on the root's group, so many changes below one root make a single queue entry.
  if (!group || group->queued_) return;
  group->queued_ = true;
  detail::State().layout_queue.emplace_back(root);
  detail::MarkChanged();
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect) return;
  RectTransform* root = LayoutRootOf(rect);
  if (!root) return;
  RebuildRoot(root);
}

void LayoutRebuilder::RebuildMarked() {
  // The queue is taken out before the work starts, so entries added meanwhile wait for the next
  // call. A moved-from vector has no specified content, hence the clear.
  auto queue = std::move(detail::State().layout_queue);
  detail::State().layout_queue.clear();
  for (const auto& r : queue) {
    RectTransform* root = r.Get();
    if (!root) continue;
    // Flags are reset in a loop of their own, before any rebuild and also for inactive roots. A
    // flag left set would block all later marks of that group.
    for (LayoutGroup* g : root->GetGameObject()->GetComponents<LayoutGroup>()) g->queued_ = false;
  }
  for (const auto& r : queue) {
    RectTransform* root = r.Get();
    if (!root || !root->GetGameObject()->ActiveInHierarchy()) continue;
    // The root is looked up again because the hierarchy may have changed since the mark: the rect
    // may now sit inside another group, or have lost its own.
    if (RectTransform* top = LayoutRootOf(root)) RebuildRoot(top);
  }
}

// Lets other code tell a change made by layout itself from one made outside it.
bool LayoutRebuilder::InRebuild() { return g_rebuild_depth > 0; }

// ---------------------------------------------------------------------------------------------
// LayoutElement

void LayoutElement::Changed() {
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}
void LayoutElement::OnEnable() {
  // The count must rise and fall in pairs, so this, OnDisable and SetIgnoreLayout all touch it
  // only for an element that ignores layout.
  if (RectTransform* rt = RectOf(this); rt && ignore_layout_) ++rt->layout_ignorers_;
  Changed();
}
void LayoutElement::OnDisable() {
  if (RectTransform* rt = RectOf(this); rt && ignore_layout_) --rt->layout_ignorers_;
  Changed();
}
void LayoutElement::SetIgnoreLayout(bool v) {
  if (v == ignore_layout_) return;
  // Adjusts the count only while enabled. A disabled element is not counted yet, and OnEnable will
  // add it according to the flag stored below.
  if (RectTransform* rt = RectOf(this); rt && IsActiveAndEnabled()) rt->layout_ignorers_ += v ? 1 : -1;
  ignore_layout_ = v;
  Changed();
}
// In this and the other size setters a negative number withdraws the element's opinion, while 0 is
// a real value that takes part in the priority contest.
void LayoutElement::SetMinWidth(float v) {
  min_width_ = v;
  Changed();
}
void LayoutElement::SetMinHeight(float v) {
  min_height_ = v;
  Changed();
}
void LayoutElement::SetPreferredWidth(float v) {
  preferred_width_ = v;
  Changed();
}
void LayoutElement::SetPreferredHeight(float v) {
  preferred_height_ = v;
  Changed();
}
void LayoutElement::SetFlexibleWidth(float v) {
  flexible_width_ = v;
  Changed();
}
void LayoutElement::SetFlexibleHeight(float v) {
  flexible_height_ = v;
  Changed();
}
void LayoutElement::SetLayoutPriority(int v) {
  layout_priority_ = v;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// LayoutGroup

void LayoutGroup::SetDirty() {
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}
void LayoutGroup::OnEnable() {
  // Counted before SetDirty, since the walk to the root treats a rect with a zero count as having
  // no group and would queue nothing for a lone group.
  if (RectTransform* rt = RectOf(this)) ++rt->layout_groups_;
  SetDirty();
}
void LayoutGroup::OnDisable() {
  // Uncounted before SetDirty, so the mark goes to a surrounding group, if there is one, and not
  // to the group being switched off.
  if (RectTransform* rt = RectOf(this)) --rt->layout_groups_;
  // Without this a group disabled while queued could come back with a stale flag and refuse new
  // marks.
  queued_ = false;
  SetDirty();
}
void LayoutGroup::SetPadding(Padding p) {
  padding_ = p;
  SetDirty();
}
void LayoutGroup::SetChildAlignment(int a) {
  // Nine anchor positions, three per row, numbered row by row from the top left;
  // GetAlignmentOnAxis splits the number again.
  child_alignment_ = std::clamp(a, 0, 8);
  SetDirty();
}

Vector2 LayoutGroup::OwnSize() const {
  RectTransform* rt = RectOf(this);
  return rt ? rt->Size() : Vector2{};
}

// Gathers, in hierarchy order, the children that take part. It runs once per rebuild, in the
// horizontal input pass, and the raw pointers are meant for the passes that follow directly.
void LayoutGroup::CollectChildren() {
  rect_children_.clear();
  Transform* t = GetTransform();
  if (!t) return;
  for (Transform* child : t->Children()) {
    auto* rt = detail::AsRect(child);
    // A child waiting for destruction is still in the hierarchy, but it must give up its space
    // now.
    if (!rt || !child->GetGameObject()->ActiveInHierarchy() || child->GetGameObject()->IsDestroyRequested()) continue;
    if (LayoutUtility::IgnoresLayout(*rt)) continue;
    rect_children_.push_back(rt);
  }
}

// These totals include the group's own padding, which is why later steps subtract it before asking
// for an offset.
void LayoutGroup::SetLayoutInputForAxis(float total_min, float total_preferred, float total_flexible, int axis) {
  total_min_[axis] = total_min;
  total_preferred_[axis] = total_preferred;
  total_flexible_[axis] = total_flexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  // The column (a % 3) and the row (a / 3) become 0, 0.5 or 1. Alignment 5 gives 1 across and 0.5
  // down: right edge, middle.
  return axis == 0 ? static_cast<float>(child_alignment_ % 3) * 0.5f : static_cast<float>(child_alignment_ / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float required_space_without_padding) const {
  float required = required_space_without_padding +
                   static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  float available = Comp(OwnSize(), axis);
  // Size 200, padding 10 on both sides and content of 100 leave 80; centred, the start is 10 + 40
  // = 50. Content of 220 makes this -40 and the start -10, so an overflow is also shared out by
  // the alignment.
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos) const {
  SetChildAlongAxis(rect, axis, pos, Comp(rect->Size(), axis));
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) const {
  if (!rect) return;
  // Positions grow from the left and from the top, so a larger vertical position lies further
  // down.
  rect->SetInsetAndSizeFromParentEdge(axis == 0 ? Edge::Left : Edge::Top, pos, size);
}

// ---------------------------------------------------------------------------------------------
// Horizontal and vertical groups

void HorizontalOrVerticalLayoutGroup::SetSpacing(float s) {
  spacing_ = s;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandWidth(bool v) {
  force_expand_[0] = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandHeight(bool v) {
  force_expand_[1] = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlWidth(bool v) {
  control_[0] = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlHeight(bool v) {
  control_[1] = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetReverseArrangement(bool v) {
  reverse_ = v;
  SetDirty();
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool control, bool expand,
                                                    float& min, float& preferred, float& flexible) const {
  // A child whose size is not controlled reports its current size as both minimum and preferred,
  // so it neither shrinks nor stretches.
  if (!control) {
    min = Comp(child->Size(), axis);
    preferred = min;
    flexible = 0;
  } else {
    LayoutUtility::GetSizes(*child, axis, min, preferred, flexible);
  }
  // Force expand gives at least one share of the spare space and keeps a larger share as it is.
  // For an uncontrolled child only its slot grows.
  if (expand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool is_vertical) {
  float combined_padding = static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  bool control = control_[axis];
  bool expand = force_expand_[axis];
  float total_min = combined_padding, total_preferred = combined_padding, total_flexible = 0;
  // True on the axis across the arrangement: height in a row, width in a column. There the largest
  // child decides; along the arrangement the sizes add up.
  bool along_other = is_vertical ^ (axis == 1);
  auto& cache = sizes_[axis];
  cache.clear();
  cache.reserve(rect_children_.size());
  for (RectTransform* child : rect_children_) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, control, expand, min, preferred, flexible);
    // Kept in child order for the placement pass of the same axis, so the components are not
    // queried twice.
    cache.push_back({min, preferred, flexible});
    if (along_other) {
      total_min = std::max(min + combined_padding, total_min);
      total_preferred = std::max(preferred + combined_padding, total_preferred);
      total_flexible = std::max(flexible, total_flexible);
    } else {
      total_min += min + spacing_;
      total_preferred += preferred + spacing_;
      total_flexible += flexible;
    }
  }
  if (!along_other && !rect_children_.empty()) {
    // Each child added one gap after itself, and the last gap is taken back. Three children of 50
    // with spacing 10 and padding 20 give 20 + 180 - 10 = 190. An empty group stays at its
    // padding.
    total_min -= spacing_;
    total_preferred -= spacing_;
  }
  total_preferred = std::max(total_min, total_preferred);
  SetLayoutInputForAxis(total_min, total_preferred, total_flexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool is_vertical) {
  float size = Comp(OwnSize(), axis);
  bool control = control_[axis];
  bool expand = force_expand_[axis];
  float alignment = GetAlignmentOnAxis(axis);
  bool along_other = is_vertical ^ (axis == 1);
  const std::size_t n = rect_children_.size();
  // Reversal only changes the order of visiting; the child list and the size cache keep hierarchy
  // order, so both are read through this mapping.
  auto index_of = [&](std::size_t i) { return reverse_ ? n - 1 - i : i; };
  auto child_at = [&](std::size_t i) { return rect_children_[index_of(i)]; };
  const bool cached = sizes_[axis].size() == n;
  auto sizes_of = [&](std::size_t i, float& min, float& preferred, float& flexible) {
    // Uncontrolled children are measured afresh, since their answer is their current size and not
    // a stored wish. The length check guards against a cache that does not match the child list.
    if (cached && control) {
      const ChildSizes& c = sizes_[axis][index_of(i)];
      min = c.min;
      preferred = c.preferred;
      flexible = c.flexible;
    } else {
      GetChildSizes(child_at(i), axis, control, expand, min, preferred, flexible);
    }
  };
  float combined_padding = static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  if (along_other) {
    float inner = size - combined_padding;
    for (std::size_t i = 0; i < n; ++i) {
      RectTransform* child = child_at(i);
      float min, preferred, flexible;
      sizes_of(i, min, preferred, flexible);
      // A flexible child fills the inner space, others stop at their preferred size, and none goes
      // below its minimum. With size 200 and padding 20, a flexible child gets 180 and one
      // preferring 120 gets 120.
      float required = ClampLikeLayout(inner, min, flexible > 0 ? size : preferred);
      float start = GetStartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(child, axis, start, required);
      } else {
        // The child keeps its size and is aligned inside its slot: a child of 60 centred in a slot
        // of 180 moves in by 60.
        float offset = (required - Comp(child->Size(), axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offset);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? padding_.left : padding_.top);
  float flexible_multiplier = 0;
  float surplus = size - TotalPreferred(axis);
  if (surplus > 0) {
    if (TotalFlexible(axis) == 0) {
      // With nobody to take the spare space, the whole block is shifted by the alignment. The
      // total already holds the padding and GetStartOffset adds it again, so it is removed first.
      pos = GetStartOffset(axis, TotalPreferred(axis) - combined_padding);
    } else if (TotalFlexible(axis) > 0) {
      // Spare space per flexible unit: 60 spare over a total of 3 gives 20, so a child with
      // flexible 2 grows by 40.
      flexible_multiplier = surplus / TotalFlexible(axis);
    }
  }
  float min_max_lerp = 0;
  // Between the two totals all children grow by the same fraction. Size 150 between 100 and 200
  // gives 0.5, so a child with min 20 and preferred 60 gets 40. Equal totals leave no range and
  // would divide by zero.
  if (TotalMin(axis) != TotalPreferred(axis)) {
    min_max_lerp = std::clamp((size - TotalMin(axis)) / (TotalPreferred(axis) - TotalMin(axis)), 0.0f, 1.0f);
  }
  for (std::size_t i = 0; i < n; ++i) {
    RectTransform* child = child_at(i);
    float min, preferred, flexible;
    sizes_of(i, min, preferred, flexible);
    float child_size = min + (preferred - min) * min_max_lerp + flexible * flexible_multiplier;
    if (control) {
      SetChildAlongAxis(child, axis, pos, child_size);
    } else {
      float offset = (child_size - Comp(child->Size(), axis)) * alignment;
      SetChildAlongAxis(child, axis, pos + offset);
    }
    // Advances by the slot, not by the child's own size, so uncontrolled children stay spread over
    // the expanded slots.
    pos += child_size + spacing_;
  }
}

// The child list is refreshed only in this pass, so it has to run before the other three.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  CollectChildren();
  CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

// Same sequence as the horizontal group; the true flag makes height the axis along which sizes add
// up.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  CollectChildren();
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---------------------------------------------------------------------------------------------
// Grid

void GridLayoutGroup::SetStartCorner(GridCorner c) {
  start_corner_ = c;
  SetDirty();
}
void GridLayoutGroup::SetStartAxis(GridAxis a) {
  start_axis_ = a;
  SetDirty();
}
void GridLayoutGroup::SetCellSize(Vector2 s) {
  cell_size_ = s;
  SetDirty();
}
void GridLayoutGroup::SetSpacing(Vector2 s) {
  spacing_ = s;
  SetDirty();
}
void GridLayoutGroup::SetConstraint(GridConstraint c) {
  constraint_ = c;
  SetDirty();
}
void GridLayoutGroup::SetConstraintCount(int n) {
  // The count is used as a divisor, so it may not fall below 1.
  constraint_count_ = std::max(1, n);
  SetDirty();
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  CollectChildren();
  const float n = static_cast<float>(rect_children_.size());
  int min_columns = 0, preferred_columns = 0;
  if (constraint_ == GridConstraint::FixedColumnCount) {
    min_columns = preferred_columns = constraint_count_;
  } else if (constraint_ == GridConstraint::FixedRowCount) {
    // Seven children in three rows need ceil(2.333) = 3 columns. The small subtraction keeps a
    // rounding error in an exact division from adding an empty column.
    min_columns = preferred_columns = static_cast<int>(std::ceil(n / static_cast<float>(constraint_count_) - 0.001f));
  } else {
    // Without a constraint the group can shrink to one column but prefers a roughly square block:
    // ten children ask for ceil(3.16) = 4 columns.
    min_columns = 1;
    preferred_columns = static_cast<int>(std::ceil(std::sqrt(n)));
  }
  float ph = static_cast<float>(padding_.Horizontal());
  // Three columns of 100 with spacing 10 and padding 20 give 20 + 330 - 10 = 340. The -1 leaves
  // the flexible size unspecified.
  SetLayoutInputForAxis(ph + (cell_size_.x + spacing_.x) * static_cast<float>(min_columns) - spacing_.x,
                        ph + (cell_size_.x + spacing_.x) * static_cast<float>(preferred_columns) - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const float n = static_cast<float>(rect_children_.size());
  int min_rows = 0;
  if (constraint_ == GridConstraint::FixedColumnCount) {
    min_rows = static_cast<int>(std::ceil(n / static_cast<float>(constraint_count_) - 0.001f));
  } else if (constraint_ == GridConstraint::FixedRowCount) {
    min_rows = constraint_count_;
  } else {
    // Reads the width set by the horizontal placement pass; before that pass the column count
    // would follow an old width.
    float width = OwnSize().x;
    // One spacing is added because the last column needs none after it. Width 340 with padding 20,
    // cells of 100 and spacing 10 gives 330 / 110 = 3 columns, and the small addition keeps
    // rounding from turning that into 2.
    int cells_x = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding_.Horizontal()) + spacing_.x + 0.001f) /
                                                          (cell_size_.x + spacing_.x))));
    min_rows = static_cast<int>(std::ceil(n / static_cast<float>(cells_x)));
  }
  float space = static_cast<float>(padding_.Vertical()) + (cell_size_.y + spacing_.y) * static_cast<float>(min_rows) - spacing_.y;
  // Minimum and preferred are equal, as rows are not squeezed: the cell height is fixed.
  SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const int n = static_cast<int>(rect_children_.size());
  // Besides saving work, this keeps the clamps below valid, as their upper bound comes from n and
  // must not be under 1.
  if (n == 0) return;
  Vector2 size = OwnSize();
  int cells_x = 1, cells_y = 1;
  if (constraint_ == GridConstraint::FixedColumnCount) {
    cells_x = constraint_count_;
    cells_y = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cells_x) - 0.001f));
  } else if (constraint_ == GridConstraint::FixedRowCount) {
    cells_y = constraint_count_;
    cells_x = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cells_y) - 0.001f));
  } else {
    auto fit = [](float space, float padding, float cell, float spacing) {
      if (cell + spacing <= 0) return std::numeric_limits<int>::max();
      return std::max(1, static_cast<int>(std::floor((space - padding + spacing + 0.001f) / (cell + spacing))));
    };
    cells_x = fit(size.x, static_cast<float>(padding_.Horizontal()), cell_size_.x, spacing_.x);
    cells_y = fit(size.y, static_cast<float>(padding_.Vertical()), cell_size_.y, spacing_.y);
  }
  // The corner splits into a horizontal and a vertical half: value 3 sets both, which mirrors
  // columns and rows.
  int corner_x = static_cast<int>(start_corner_) % 2;
  int corner_y = static_cast<int>(start_corner_) / 2;
  int per_main, actual_x, actual_y;
  auto ceil_div = [](int a, int b) { return b <= 0 ? a : (a + b - 1) / b; };
  if (start_axis_ == GridAxis::Horizontal) {
    per_main = cells_x;
    // Counts only the columns in use, so alignment centres what is visible. Three children in a
    // grid with room for five columns form a block three wide.
    actual_x = std::clamp(cells_x, 1, n);
    actual_y = std::clamp(cells_y, 1, ceil_div(n, per_main));
  } else {
    per_main = cells_y;
    actual_y = std::clamp(cells_y, 1, n);
    actual_x = std::clamp(cells_x, 1, ceil_div(n, per_main));
  }
  Vector2 required{static_cast<float>(actual_x) * cell_size_.x + static_cast<float>(actual_x - 1) * spacing_.x,
                   static_cast<float>(actual_y) * cell_size_.y + static_cast<float>(actual_y - 1) * spacing_.y};
  float start = GetStartOffset(axis, axis == 0 ? required.x : required.y);
  for (int i = 0; i < n; ++i) {
    int px, py;
    if (start_axis_ == GridAxis::Horizontal) {
      // Fills a row before moving down; the other branch fills a column before moving right. With
      // three per line, child 5 lands at column 2, row 1 here and at column 1, row 2 there.
      px = i % per_main;
      py = i / per_main;
    } else {
      px = i / per_main;
      py = i % per_main;
    }
    // Mirrors inside the used block: with three columns in use, column 0 becomes 2. The offset
    // still counts from the left edge.
    if (corner_x == 1) px = actual_x - 1 - px;
    if (corner_y == 1) py = actual_y - 1 - py;
    if (axis == 0) {
      // Cells get the fixed cell size, so whatever sizes the children's own components ask for
      // have no effect in a grid.
      SetChildAlongAxis(rect_children_[i], 0, start + (cell_size_.x + spacing_.x) * static_cast<float>(px), cell_size_.x);
    } else {
      SetChildAlongAxis(rect_children_[i], 1, start + (cell_size_.y + spacing_.y) * static_cast<float>(py), cell_size_.y);
    }
  }
}

}  // namespace engine::ui

using engine::ui::GridAxis;
using engine::ui::GridConstraint;
using engine::ui::GridCorner;
using engine::ui::GridLayoutGroup;
using engine::ui::HorizontalLayoutGroup;
using engine::ui::HorizontalOrVerticalLayoutGroup;
using engine::ui::LayoutElement;
using engine::ui::LayoutGroup;
using engine::ui::Padding;
using engine::ui::VerticalLayoutGroup;

namespace engine {
// Padding crosses the registry as [left, right, top, bottom] or a record with those names.
template <>
struct ValueTraits<Padding> {
  // This order has to match the indices read in From, or a round trip would swap sides.
  static Value To(Padding p) { return Value(Value::List{p.left, p.right, p.top, p.bottom}); }
  static Padding From(const Value& v) {
    auto at = [&](std::size_t i, const char* name) { return static_cast<int>(detail::ComponentOf(v, i, name, 0)); };
    return {at(0, "left"), at(1, "right"), at(2, "top"), at(3, "bottom")};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Padding)}; }
};
}  // namespace engine

ENGINE_REGISTER_ENUM(GridCorner, "UI.GridLayoutGroup.Corner") {
  e.Value("UpperLeft", GridCorner::UpperLeft).Value("UpperRight", GridCorner::UpperRight);
  e.Value("LowerLeft", GridCorner::LowerLeft).Value("LowerRight", GridCorner::LowerRight);
}
ENGINE_REGISTER_ENUM(GridAxis, "UI.GridLayoutGroup.Axis") {
  e.Value("Horizontal", GridAxis::Horizontal).Value("Vertical", GridAxis::Vertical);
}
ENGINE_REGISTER_ENUM(GridConstraint, "UI.GridLayoutGroup.Constraint") {
  e.Value("Flexible", GridConstraint::Flexible).Value("FixedColumnCount", GridConstraint::FixedColumnCount);
  e.Value("FixedRowCount", GridConstraint::FixedRowCount);
}

ENGINE_REGISTER_CLASS(LayoutElement, "UI.LayoutElement") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>().Factory();
  // Each of these setters marks the layout, and the queued flag folds a run of assignments into
  // one rebuild.
  SerializedProperty(c, "ignoreLayout", &LayoutElement::IgnoreLayout, &LayoutElement::SetIgnoreLayout);
  SerializedProperty(c, "minWidth", &LayoutElement::MinWidth, &LayoutElement::SetMinWidth);
  SerializedProperty(c, "minHeight", &LayoutElement::MinHeight, &LayoutElement::SetMinHeight);
  SerializedProperty(c, "preferredWidth", &LayoutElement::PreferredWidth, &LayoutElement::SetPreferredWidth);
  SerializedProperty(c, "preferredHeight", &LayoutElement::PreferredHeight, &LayoutElement::SetPreferredHeight);
  SerializedProperty(c, "flexibleWidth", &LayoutElement::FlexibleWidth, &LayoutElement::SetFlexibleWidth);
  SerializedProperty(c, "flexibleHeight", &LayoutElement::FlexibleHeight, &LayoutElement::SetFlexibleHeight);
  SerializedProperty(c, "layoutPriority", &LayoutElement::LayoutPriority, &LayoutElement::SetLayoutPriority);
}

ENGINE_REGISTER_CLASS(LayoutGroup, "UI.LayoutGroup") {
  using engine::ui::detail::SerializedProperty;
  // Registered without a factory, as a base for the concrete groups, which add their own.
  c.Base<engine::Component>();
  SerializedProperty(c, "padding", &LayoutGroup::GetPadding, &LayoutGroup::SetPadding);
  SerializedProperty(c, "childAlignment", &LayoutGroup::ChildAlignment, &LayoutGroup::SetChildAlignment);
  // Sizes are results of the layout passes, so they are exposed for reading only.
  c.Property("minWidth", [](LayoutGroup& g) { return g.MinWidth(); });
  c.Property("preferredWidth", [](LayoutGroup& g) { return g.PreferredWidth(); });
  c.Property("minHeight", [](LayoutGroup& g) { return g.MinHeight(); });
  c.Property("preferredHeight", [](LayoutGroup& g) { return g.PreferredHeight(); });
}

ENGINE_REGISTER_CLASS(HorizontalOrVerticalLayoutGroup, "UI.HorizontalOrVerticalLayoutGroup") {
  using engine::ui::detail::SerializedProperty;
  using G = HorizontalOrVerticalLayoutGroup;
  c.Base<LayoutGroup>();
  SerializedProperty(c, "spacing", &G::Spacing, &G::SetSpacing);
  SerializedProperty(c, "childForceExpandWidth", &G::ChildForceExpandWidth, &G::SetChildForceExpandWidth);
  SerializedProperty(c, "childForceExpandHeight", &G::ChildForceExpandHeight, &G::SetChildForceExpandHeight);
  SerializedProperty(c, "childControlWidth", &G::ChildControlWidth, &G::SetChildControlWidth);
  SerializedProperty(c, "childControlHeight", &G::ChildControlHeight, &G::SetChildControlHeight);
  SerializedProperty(c, "reverseArrangement", &G::ReverseArrangement, &G::SetReverseArrangement);
}

ENGINE_REGISTER_CLASS(HorizontalLayoutGroup, "UI.HorizontalLayoutGroup") {
  c.Base<HorizontalOrVerticalLayoutGroup>().Factory();
}
ENGINE_REGISTER_CLASS(VerticalLayoutGroup, "UI.VerticalLayoutGroup") {
  c.Base<HorizontalOrVerticalLayoutGroup>().Factory();
}

ENGINE_REGISTER_CLASS(GridLayoutGroup, "UI.GridLayoutGroup") {
  using engine::ui::detail::SerializedProperty;
  using G = GridLayoutGroup;
  c.Base<LayoutGroup>().Factory();
  SerializedProperty(c, "startCorner", &G::StartCorner, &G::SetStartCorner);
  SerializedProperty(c, "startAxis", &G::StartAxis, &G::SetStartAxis);
  SerializedProperty(c, "cellSize", &G::CellSize, &G::SetCellSize);
  SerializedProperty(c, "spacing", &G::GetSpacing, &G::SetSpacing);
  SerializedProperty(c, "constraint", &G::Constraint, &G::SetConstraint);
  SerializedProperty(c, "constraintCount", &G::ConstraintCount, &G::SetConstraintCount);
}

using engine::ui::LayoutRebuilder;

ENGINE_REGISTER_CLASS(LayoutRebuilder, "UI.LayoutRebuilder") {
  // Rebuilds at once, for scripts that need the new sizes on the next line; the marking method
  // below leaves the work to RebuildMarked.
  c.StaticMethod("ForceRebuildLayoutImmediate",
                 [](engine::ui::RectTransform* rect) { LayoutRebuilder::ForceRebuildLayoutImmediate(rect); });
  c.StaticMethod("MarkLayoutForRebuild",
                 [](engine::ui::RectTransform* rect) { LayoutRebuilder::MarkLayoutForRebuild(rect); });
}
