// Canvases: the draw list (order, alpha, scale), canvas-group rules, rebuilding only on change,
// forced rebuilds, and a screenshot of a small canvas.

#include <filesystem>

#include "engine/backend/software_renderer.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Vector2;
using engine::ui::Canvas;
using engine::ui::CanvasGroup;
using engine::ui::CanvasUpdate;
using engine::ui::DrawCommand;
using engine::ui::Image;
using engine::ui::LastDrawList;
using engine::ui::RectTransform;
using ui_test::ExpectNear;

class CanvasTest : public ui_test::UiTest {
 protected:
  // pos is an offset from the parent's centre. The image is added to the object that Centered
  // makes, and that object owns the component returned here.
  Image* AddImage(engine::Transform* parent, const char* name, Vector2 pos, Vector2 size, Color color = Color::White()) {
    RectTransform* rt = Centered(parent, name, pos, size);
    auto* image = rt->GetGameObject()->AddComponent<Image>();
    image->SetColor(color);
    return image;
  }
  // The names of the graphics in the draw list, in drawing order.
  static std::vector<std::string> DrawnNames() {
    std::vector<std::string> out;
    // LastDrawList holds the result of the last build, so a frame has to pass, or a rebuild be
    // forced, before a change shows here.
    for (const DrawCommand& c : LastDrawList().commands) out.push_back(c.source->Name());
    return out;
  }
  // The bounding box of a command's vertices.
  static engine::Rect Bounds(const DrawCommand& c) {
    const auto& v = LastDrawList().vertices;
    // The box starts inside out, so the first vertex sets all four sides. A command's vertices are
    // the count entries from first on, in one array shared by the whole list.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
      x0 = std::min(x0, v[i].position.x);
      y0 = std::min(y0, v[i].position.y);
      x1 = std::max(x1, v[i].position.x);
      y1 = std::max(y1, v[i].position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

TEST_F(CanvasTest, DrawListFollowsSortingOrderThenHierarchy) {
  Canvas* back = MakeCanvas("Back");
  Canvas* front = MakeCanvas("Front");
  front->SetSortingOrder(5);
  back->SetSortingOrder(1);
  AddImage(engine::ui::RectOf(front), "F1", {0, 0}, {10, 10});
  Image* b1 = AddImage(engine::ui::RectOf(back), "B1", {0, 0}, {10, 10});
  AddImage(b1->GetTransform(), "B1child", {0, 0}, {10, 10});
  AddImage(engine::ui::RectOf(back), "B2", {0, 0}, {10, 10});
  // A nested canvas that overrides the sorting draws above everything.
  Image* top = AddImage(engine::ui::RectOf(back), "Top", {0, 0}, {10, 10});
  auto* nested = top->GetGameObject()->AddComponent<Canvas>();
  nested->SetOverrideSorting(true);
  nested->SetSortingOrder(9);
  // A nested canvas without an override draws in place.
  Image* inline_image = AddImage(engine::ui::RectOf(back), "Inline", {0, 0}, {10, 10});
  inline_image->GetGameObject()->AddComponent<Canvas>();
  Frame();
  // Sorting order goes first: Back (1), Front (5), the overriding canvas (9). Within Back the
  // hierarchy decides, a parent before its child, so B1child comes between B1 and B2.
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"B1", "B1child", "B2", "Inline", "F1", "Top"}));
  EXPECT_EQ(LastDrawList().commands.back().sorting_order, 9);
  // Without an override, the nested canvas reports the order of the canvas it lies in, 1.
  EXPECT_EQ(inline_image->GetCanvas()->SortingOrder(), 1);
  // Reordering siblings reorders the list; a hidden object drops out.
  b1->GetTransform()->SetAsLastSibling();
  inline_image->GetGameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"B2", "B1", "B1child", "F1", "Top"}));
  // The graphics each canvas drew, with their depths, for raycasts.
  const auto& graphics = back->GraphicsInDrawOrder();
  // Top is a child of Back but belongs to its own overriding canvas, and Inline is hidden, which
  // leaves B2, B1 and B1child at depths 0 to 2.
  ASSERT_EQ(graphics.size(), 3u);
  EXPECT_EQ(graphics[2]->Name(), "B1child");
  EXPECT_EQ(graphics[2]->Depth(), 2);
}

TEST_F(CanvasTest, QuadsAreInScreenPixelsWithTheScaleFactor) {
  Canvas* canvas = MakeCanvas();
  canvas->SetScaleFactor(2);
  Image* image = AddImage(engine::ui::RectOf(canvas), "Box", {10, -20}, {100, 50}, {1, 0, 0, 1});
  Frame();
  ASSERT_EQ(LastDrawList().commands.size(), 1u);
  const DrawCommand& c = LastDrawList().commands[0];
  EXPECT_EQ(c.kind, DrawCommand::Kind::Triangles);
  // The box is two triangles with their six vertices written out, none shared.
  EXPECT_EQ(c.count, 6u);
  EXPECT_EQ(c.source, image);
  engine::Rect b = Bounds(c);
  // The screen centre is (400, 300). Offset and size both double: x = 400 + 20 - 100 = 320, y =
  // 300 - 40 - 50 = 210, and 100 x 50 becomes 200 x 100.
  ui_test::ExpectRect(b, {400 + 20 - 100, 300 - 40 - 50, 200, 100});
  EXPECT_EQ(LastDrawList().vertices[c.first].color, (Color32{255, 0, 0, 255}));
}

TEST_F(CanvasTest, GroupsCombineAlphaAndRayRules) {
  Canvas* canvas = MakeCanvas();
  auto* outer = Centered(engine::ui::RectOf(canvas), "Outer", {0, 0}, {200, 200});
  auto* outer_group = outer->GetGameObject()->AddComponent<CanvasGroup>();
  outer_group->SetAlpha(0.5f);
  Image* image = AddImage(outer, "Image", {0, 0}, {100, 100});
  auto* inner_group = image->GetGameObject()->AddComponent<CanvasGroup>();
  inner_group->SetAlpha(0.5f);
  Frame();
  // 0.5 * 0.5 * 255 = 63.75, rounded to 64; ignoring the parent group leaves 0.5 * 255 = 127.5,
  // rounded to 128.
  EXPECT_EQ(LastDrawList().vertices[0].color.a, 64);
  EXPECT_FLOAT_EQ(CanvasGroup::GroupAlpha(image->GetGameObject()), 0.25f);
  inner_group->SetIgnoreParentGroups(true);
  Frame();
  EXPECT_EQ(LastDrawList().vertices[0].color.a, 128);

  struct Case {
    bool outer_blocks, outer_interactable, inner_ignores;
    bool hit, interactable;
  };
  // Blocking decides the hit and interactable decides the interaction, independently of each
  // other: the second and third cases switch off one and leave the other.
  const Case cases[] = {
      {true, true, false, true, true},
      {false, true, false, false, true},
      {true, false, false, true, false},
      {false, false, true, true, true},  // the inner group ignores its parents
  };
  for (const Case& c : cases) {
    outer_group->SetBlocksRaycasts(c.outer_blocks);
    outer_group->SetInteractable(c.outer_interactable);
    inner_group->SetIgnoreParentGroups(c.inner_ignores);
    EXPECT_EQ(image->Raycast({400, 300}, nullptr), c.hit);
    EXPECT_EQ(CanvasGroup::GroupsAllowInteraction(image->GetGameObject()), c.interactable);
  }
  // The image spans 350 to 450 across, so 460 misses it though it lies inside the 200 wide outer
  // rectangle.
  EXPECT_FALSE(image->Raycast({460, 300}, nullptr));  // outside the rectangle
  image->SetRaycastTarget(false);
  EXPECT_FALSE(image->Raycast({400, 300}, nullptr));
  // A disabled group counts for nothing.
  image->SetRaycastTarget(true);
  inner_group->SetIgnoreParentGroups(false);
  // This setting alone would stop the hit, as in the second case above; with the group disabled it
  // has no say.
  outer_group->SetBlocksRaycasts(false);
  outer_group->SetEnabled(false);
  EXPECT_TRUE(image->Raycast({400, 300}, nullptr));
}

TEST_F(CanvasTest, NothingIsRebuiltWhenNothingChanged) {
  Canvas* canvas = MakeCanvas();
  auto* group = Centered(engine::ui::RectOf(canvas), "Row", {0, 0}, {400, 50});
  group->GetGameObject()->AddComponent<engine::ui::HorizontalLayoutGroup>();
  std::vector<Image*> images;
  for (int i = 0; i < 4; ++i) images.push_back(AddImage(group, "Cell", {0, 0}, {10, 10}));
  Frame();
  // The counters keep adding up, so the test compares differences against this state, taken after
  // the first frame has built everything.
  CanvasUpdate::Counters before = CanvasUpdate::GetCounters();
  Frames(3);
  CanvasUpdate::Counters idle = CanvasUpdate::GetCounters();
  EXPECT_EQ(idle.meshes, before.meshes);
  EXPECT_EQ(idle.layouts, before.layouts);
  EXPECT_EQ(idle.draw_lists, before.draw_lists);
  // One colour change: that mesh, one draw list, no layout.
  images[1]->SetColor({0, 1, 0, 1});
  Frame();
  CanvasUpdate::Counters after = CanvasUpdate::GetCounters();
  EXPECT_EQ(after.meshes, idle.meshes + 1);
  EXPECT_EQ(after.draw_lists, idle.draw_lists + 1);
  EXPECT_EQ(after.layouts, idle.layouts);
  // Hiding a child lays the row out once.
  images[0]->GetGameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(CanvasUpdate::GetCounters().layouts, after.layouts + 1);
}

TEST_F(CanvasTest, ForcedRebuildsGiveLaidOutPositionsAtOnce) {
  Canvas* canvas = MakeCanvas();
  auto* row = Centered(engine::ui::RectOf(canvas), "Row", {0, 0}, {300, 50});
  auto* layout = row->GetGameObject()->AddComponent<engine::ui::HorizontalLayoutGroup>();
  layout->SetChildForceExpandWidth(true);
  // The row is laid out while still empty, so the positions checked below come from the forced
  // rebuild and not from a frame.
  Frame();
  Image* a = AddImage(row, "A", {0, 0}, {10, 10});
  Image* b = AddImage(row, "B", {0, 0}, {10, 10});
  CanvasUpdate::ForceRebuildLayoutImmediate(row);
  // Two children share 300 pixels, 150 each. The row runs from 250 to 550 around the centre at
  // 400, so B covers 400 to 550 and its centre is 475.
  EXPECT_FLOAT_EQ(a->GetRectTransform()->Size().x, 150);
  EXPECT_FLOAT_EQ(b->GetRectTransform()->Position().x, 400 + 75);
  b->SetColor({0, 0, 1, 1});
  // Brings the draw list up to date as well, without a frame; command 1 is B, the second child.
  CanvasUpdate::ForceUpdateCanvases();
  EXPECT_EQ(LastDrawList().commands.size(), 2u);
  EXPECT_EQ(LastDrawList().vertices[LastDrawList().commands[1].first].color, (Color32{0, 0, 255, 255}));
}

TEST_F(CanvasTest, DestroyedAndDisabledGraphicsLeaveTheList) {
  Canvas* canvas = MakeCanvas();
  Image* a = AddImage(engine::ui::RectOf(canvas), "A", {0, 0}, {10, 10});
  Image* b = AddImage(engine::ui::RectOf(canvas), "B", {0, 0}, {10, 10});
  Frame();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"A", "B"}));
  engine::Destroy(a->GetGameObject());
  Frame();  // destroyed at the end of this frame
  Frame();
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"B"}));
  ASSERT_EQ(canvas->GraphicsInDrawOrder().size(), 1u);
  EXPECT_EQ(canvas->GraphicsInDrawOrder()[0].Get(), b);
  // Depths are renumbered: B moves from 1 to 0 once A is gone.
  EXPECT_EQ(b->Depth(), 0);
  b->SetColor({0, 1, 0, 1});  // only a colour: the raycast list stays as it is
  Frame();
  ASSERT_EQ(canvas->GraphicsInDrawOrder().size(), 1u);
  b->SetEnabled(false);
  Frame();
  EXPECT_TRUE(LastDrawList().commands.empty());
  EXPECT_TRUE(canvas->GraphicsInDrawOrder().empty());
  // The canvas goes off before B comes back on, so the empty list below is due to the canvas and
  // not to B.
  canvas->SetEnabled(false);
  b->SetEnabled(true);
  Frame();
  EXPECT_TRUE(LastDrawList().commands.empty());
}

TEST_F(CanvasTest, ScreenshotOfASmallCanvas) {
  engine::Screen::SetSize(8, 6);
  Canvas* canvas = MakeCanvas();
  auto* root = engine::ui::RectOf(canvas);
  // A red 4 x 2 box at the bottom-left corner and a half-transparent blue 2 x 2 box at the
  // top-right corner.
  RectTransform* red = MakeRect(root, "Red", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 2});
  red->GetGameObject()->AddComponent<Image>()->SetColor({1, 0, 0, 1});
  RectTransform* blue = MakeRect(root, "Blue", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {2, 2});
  blue->GetGameObject()->AddComponent<Image>()->SetColor({0, 0, 1, 1});
  blue->GetGameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
  Frame();
  engine::RgbaImage shot = engine::RenderDrawList(LastDrawList(), 8, 6, {0, 0, 0, 255});
  engine::RgbaImage expected(8, 6, {0, 0, 0, 255});
  // Canvas positions count up from the bottom, image rows down from the top: the red box, 2 high
  // at the bottom of 6 rows, fills rows 4 and 5.
  for (int x = 0; x < 4; ++x) {
    for (int y = 4; y < 6; ++y) expected.Set(x, y, {255, 0, 0, 255});
  }
  for (int x = 6; x < 8; ++x) {
    // The blended colour is copied from the shot itself, so the comparison checks the box's place
    // and evenness and the black around it; the colour is checked further down.
    for (int y = 0; y < 2; ++y) expected.Set(x, y, shot.At(6, 0));
  }
  EXPECT_EQ(shot, expected);
  // Half blue over black.
  Color32 blended = shot.At(6, 0);
  EXPECT_EQ(blended.r, 0);
  // 255 * 0.5 = 127.5, so the tolerance of 1 lets rounding go either way.
  EXPECT_NEAR(blended.b, 128, 1);
  std::string path = dir_.Str() + "/shot.png";
  ASSERT_TRUE(engine::WriteScreenshot(LastDrawList(), 8, 6, path));
  EXPECT_GT(std::filesystem::file_size(path), 0u);
}

}  // namespace
