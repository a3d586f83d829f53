// Layout groups and the grid against hand-computed positions.

#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Vector2;
using engine::ui::GridLayoutGroup;
using engine::ui::HorizontalLayoutGroup;
using engine::ui::LayoutElement;
using engine::ui::RectTransform;
using engine::ui::VerticalLayoutGroup;

// A child's left and top edges, measured from its parent's left and top edges.
Vector2 LeftTop(const RectTransform* child) {
  // The child must have a RectTransform as its parent; the cast's result is used unchecked.
  auto* parent = dynamic_cast<const RectTransform*>(child->Parent());
  engine::Rect p = parent->GetRect(), r = child->GetRect();
  // Each rectangle is relative to its own pivot, and the local position places the child's pivot
  // in the parent's space. Y points up, so the top distance is subtracted from the parent's top.
  // For a centred 50 x 20 child at (-170, 37) in a 400 x 100 parent: -170 - 25 + 200 = 5 and 50 -
  // (37 + 10) = 3.
  engine::Vector3 lp = child->LocalPosition();
  return {lp.x + r.x - p.x, p.YMax() - (lp.y + r.YMax())};
}

class LayoutTest : public ui_test::UiTest {
 protected:
  RectTransform* Box(Vector2 size) { return Centered(engine::ui::RectOf(canvas_), "Box", {0, 0}, size); }
  // The child starts at 10 x 10, unlike its preferred size, so a matching size later can only come
  // from the group.
  RectTransform* Child(RectTransform* parent, float pw, float ph) {
    RectTransform* rt = Centered(parent, "Child", {0, 0}, {10, 10});
    auto* e = rt->GetGameObject()->AddComponent<LayoutElement>();
    e->SetPreferredWidth(pw);
    e->SetPreferredHeight(ph);
    return rt;
  }
  // Runs a frame first so that pending layout is done, then reports in the order of the given
  // list, which need not be the sibling order.
  std::vector<Vector2> Positions(const std::vector<RectTransform*>& children) {
    Frame();
    std::vector<Vector2> out;
    for (auto* c : children) out.push_back(LeftTop(c));
    return out;
  }
  // The size check guards the indexing. A failed assertion leaves only this helper, so the calling
  // test goes on.
  static void Expect(const std::vector<Vector2>& got, const std::vector<Vector2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ui_test::ExpectNear(got[i], want[i]);
  }
  engine::ui::Canvas* canvas_ = MakeCanvas();
};

TEST_F(LayoutTest, HorizontalGroupSpacingPaddingAlignmentAndExpansion) {
  RectTransform* row = Box({400, 100});
  auto* g = row->GetGameObject()->AddComponent<HorizontalLayoutGroup>();
  // The first value pads the left and the third the top, hence the start at (5, 3). Each next
  // child begins after the previous width plus spacing: 5 + 50 + 10 = 65, then 65 + 60 + 10 = 135.
  g->SetPadding({5, 0, 3, 0});
  g->SetSpacing(10);
  g->SetChildForceExpandWidth(false);
  g->SetChildForceExpandHeight(false);
  std::vector<RectTransform*> kids{Child(row, 50, 20), Child(row, 60, 20), Child(row, 70, 20)};
  Expect(Positions(kids), {{5, 3}, {65, 3}, {135, 3}});
  EXPECT_FLOAT_EQ(kids[1]->Size().x, 60);
  EXPECT_FLOAT_EQ(kids[1]->Size().y, 20);
  EXPECT_FLOAT_EQ(g->PreferredWidth(), 5 + 180 + 20);

  // The same sum with a step back: 5 + 50 - 10 = 45, then 45 + 60 - 10 = 95.
  g->SetSpacing(-10);  // negative spacing overlaps
  Expect(Positions(kids), {{5, 3}, {45, 3}, {95, 3}});

  g->SetSpacing(10);
  // The content is 200 wide in the 395 inside the padding, so it starts at 5 + 97.5. Vertically,
  // 20 in 97 leaves 38.5 above, plus the top padding of 3.
  g->SetChildAlignment(4);  // middle centre
  Expect(Positions(kids), {{102.5f, 41.5f}, {162.5f, 41.5f}, {232.5f, 41.5f}});

  g->SetChildAlignment(0);
  // Each child gets 65 more, for widths of 115, 125 and 135, so the second starts at 5 + 115 + 10
  // = 130 and the third at 130 + 125 + 10 = 265.
  g->SetChildForceExpandWidth(true);  // 195 spare pixels shared out
  Expect(Positions(kids), {{5, 3}, {130, 3}, {265, 3}});
  EXPECT_FLOAT_EQ(kids[2]->Size().x, 135);

  g->SetChildForceExpandWidth(false);
  // The last child is placed first: 5, then 5 + 70 + 10 = 85, then 85 + 60 + 10 = 155.
  g->SetReverseArrangement(true);
  Expect(Positions(kids), {{155, 3}, {85, 3}, {5, 3}});

  // Without control of the sizes, the children keep their own.
  g->SetReverseArrangement(false);
  g->SetChildControlWidth(false);
  g->SetChildControlHeight(false);
  // Only this child changes size. The other two keep the 60 and 70 the group last gave them, so
  // they follow at 5 + 30 + 10 = 45 and 45 + 60 + 10 = 115.
  kids[0]->SetSizeDelta({30, 30});
  Frame();
  EXPECT_FLOAT_EQ(kids[0]->Size().x, 30);
  Expect(Positions(kids), {{5, 3}, {45, 3}, {115, 3}});
}

// The steps build on each other: each change starts from the order and sizes the previous one
// left.
TEST_F(LayoutTest, GroupsLayOutAgainWhenChildrenComeGoOrMove) {
  RectTransform* col = Box({100, 300});
  auto* g = col->GetGameObject()->AddComponent<VerticalLayoutGroup>();
  g->SetSpacing(5);
  g->SetChildForceExpandHeight(false);
  std::vector<RectTransform*> kids{Child(col, 0, 20), Child(col, 0, 30), Child(col, 0, 40)};
  Expect(Positions(kids), {{0, 0}, {0, 25}, {0, 60}});
  EXPECT_FLOAT_EQ(kids[0]->Size().x, 100);  // expanded across

  // An inactive child takes up neither room nor spacing, so the third moves up to 30 + 5 = 35.
  kids[0]->GetGameObject()->SetActive(false);
  Expect(Positions({kids[1], kids[2]}), {{0, 0}, {0, 35}});
  kids[0]->GetGameObject()->SetActive(true);
  // The order is now third, first, second, giving tops of 0, 40 + 5 = 45 and 45 + 20 + 5 = 70.
  kids[2]->SetAsFirstSibling();
  Expect(Positions(kids), {{0, 45}, {0, 70}, {0, 0}});
  // This child is last in the column, so its new height moves none of the others. The change shows
  // in the next child added, which starts at 70 + 10 + 5 = 85.
  kids[1]->GetGameObject()->GetComponent<LayoutElement>()->SetPreferredHeight(10);
  Expect(Positions(kids), {{0, 45}, {0, 70}, {0, 0}});
  Expect(Positions({kids[0]}), {{0, 45}});
  RectTransform* extra = Child(col, 0, 15);
  Expect(Positions({extra}), {{0, 85}});
  // From here kids[2] must not be used, so the lists below name the remaining children one by one.
  engine::Destroy(kids[2]->GetGameObject());
  Frame();
  Expect(Positions({kids[0], kids[1], extra}), {{0, 0}, {0, 25}, {0, 40}});
  // Switched off and on, the group lays out again.
  g->SetEnabled(false);
  // Set while the group is off, so the size stays until the group is enabled and restores the
  // preferred height of 20.
  kids[0]->SetSizeDelta({10, 10});
  Frame();
  g->SetEnabled(true);
  Frame();
  EXPECT_FLOAT_EQ(kids[0]->Size().y, 20);
  // A LayoutElement that ignores layout keeps its place.
  auto* ignore = kids[1]->GetGameObject()->GetComponent<LayoutElement>();
  // The ignored child leaves no gap: the extra one moves from 40 up to 20 + 5 = 25.
  ignore->SetIgnoreLayout(true);
  Expect(Positions({kids[0], extra}), {{0, 0}, {0, 25}});
}

TEST_F(LayoutTest, NestedGroupsSizeToTheirContent) {
  RectTransform* col = Box({300, 300});
  auto* outer = col->GetGameObject()->AddComponent<VerticalLayoutGroup>();
  outer->SetChildForceExpandHeight(false);
  // The row has no LayoutElement; the height the column gives it comes from its own group, so
  // sizes must be gathered from the inside out before positions are set.
  RectTransform* row = Centered(col, "Row", {0, 0}, {10, 10});
  auto* inner = row->GetGameObject()->AddComponent<HorizontalLayoutGroup>();
  inner->SetPadding({0, 0, 4, 6});
  inner->SetChildForceExpandHeight(false);  // else the row would take the column's spare height
  std::vector<RectTransform*> kids{Child(row, 50, 30), Child(row, 50, 40)};
  RectTransform* below = Child(col, 0, 10);
  Frame();
  // 40 for the taller child, plus 4 above and 6 below.
  EXPECT_FLOAT_EQ(row->Size().y, 50);  // tallest child plus padding
  ui_test::ExpectNear(LeftTop(below), {0, 50});
  // The column stretches the row to 300, and the row shares that width between two children, so
  // the second starts at 150, below the top padding of 4.
  ui_test::ExpectNear(LeftTop(kids[1]), {150, 4});
}

TEST_F(LayoutTest, GridCornersAxesConstraintsAndAlignment) {
  RectTransform* box = Box({200, 200});
  auto* grid = box->GetGameObject()->AddComponent<GridLayoutGroup>();
  grid->SetCellSize({50, 50});
  grid->SetSpacing({10, 10});
  grid->SetConstraint(engine::ui::GridConstraint::FixedColumnCount);
  grid->SetConstraintCount(3);
  std::vector<RectTransform*> kids;
  // Cells start at 1 x 1, so the width of 50 checked below has to come from the grid.
  for (int i = 0; i < 5; ++i) kids.push_back(Centered(box, "Cell", {0, 0}, {1, 1}));
  Expect(Positions(kids), {{0, 0}, {60, 0}, {120, 0}, {0, 60}, {60, 60}});
  EXPECT_FLOAT_EQ(kids[0]->Size().x, 50);

  // The cells fill from the bottom right of their own block, 170 x 110 here. The block itself
  // stays at the upper left of the box, so the first cell is at (120, 60).
  grid->SetStartCorner(engine::ui::GridCorner::LowerRight);
  Expect(Positions(kids), {{120, 60}, {60, 60}, {0, 60}, {120, 0}, {60, 0}});

  grid->SetStartCorner(engine::ui::GridCorner::UpperLeft);
  // Cells now run down before they run across, and with two rows the fifth opens a third column.
  grid->SetStartAxis(engine::ui::GridAxis::Vertical);
  grid->SetConstraint(engine::ui::GridConstraint::FixedRowCount);
  grid->SetConstraintCount(2);
  Expect(Positions(kids), {{0, 0}, {0, 60}, {60, 0}, {60, 60}, {120, 0}});

  grid->SetStartAxis(engine::ui::GridAxis::Horizontal);
  grid->SetConstraint(engine::ui::GridConstraint::Flexible);  // 3 fit across 200 (50 + 10 each)
  // Middle centre: (200 - 170) / 2 = 15 and (200 - 110) / 2 = 45. A fifth column would need 210
  // and does not fit, so the last cell starts the second row at 45 + 60 = 105.
  grid->SetChildAlignment(4);
  grid->SetSpacing({-10, 10});  // overlapping cells
  // Four fit now (40 a step): 4 x 50 - 3 x 10 = 170 wide, 2 rows: 110 high.
  Expect(Positions(kids), {{15, 45}, {55, 45}, {95, 45}, {135, 45}, {15, 105}});
  EXPECT_FLOAT_EQ(grid->PreferredHeight(), 0 + 60 * 2 - 10);
}

}  // namespace
