// Rect-transform maths against worked examples, screen points, the camera and the scaler.

#include <cmath>

#include "engine/ui/camera.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/image.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using engine::ui::Axis;
using engine::ui::Edge;
using engine::ui::RectTransform;
using ui_test::ExpectNear;
using ui_test::ExpectRect;

// The parent has no canvas above it and sits at the world origin, so its edges are at x -100 and
// 100 and y -50 and 50, and a child's world coordinates equal its local ones until a test moves or
// scales the parent.
class RectTransformTest : public ui_test::UiTest {
 protected:
  // A 200 x 100 parent centred on its pivot.
  RectTransform* parent_ = Centered(nullptr, "Parent", {0, 0}, {200, 100});
};

TEST_F(RectTransformTest, RectsAndLocalPositionsFromAnchorsAndPivots) {
  struct Case {
    const char* what;
    Vector2 amin, amax, pivot, pos, size;
    Rect rect;
    Vector2 local;  // local position
  };
  // The size is the parent's size times the anchor span, plus the size delta; the local position
  // is the pivot's point within the anchor area, plus the anchored position. In the last case the
  // anchors span x 0 to 100, the right pivot picks 100, and 100 - 2 = 98. The rectangle is
  // relative to the pivot, so it starts at -100.
  const Case cases[] = {
      {"fixed, centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 5}, {40, 20}, {-20, -10, 40, 20}, {10, 5}},
      {"fixed to the top-left corner, pivot top-left", {0, 1}, {0, 1}, {0, 1}, {10, -5}, {50, 20}, {0, -20, 50, 20}, {-90, 45}},
      {"stretched both ways with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {-90, -45, 180, 90}, {0, 0}},
      {"stretched horizontally along the bottom, pivot bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 4}, {0, 30}, {-100, 0, 200, 30}, {0, -46}},
      {"anchors over the right half, pivot right", {0.5f, 0}, {1, 1}, {1, 0.5f}, {-2, 0}, {0, 0}, {-100, -50, 100, 100}, {98, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectTransform* rt = MakeRect(parent_, "Child", c.amin, c.amax, c.pivot, c.pos, c.size);
    ExpectRect(rt->GetRect(), c.rect);
    ExpectNear({rt->LocalPosition().x, rt->LocalPosition().y}, c.local);
    // Removes the child so that each case starts with a bare parent.
    engine::Destroy(rt->GetGameObject());
  }
}

TEST_F(RectTransformTest, OffsetsAndSizeSettersKeepTheRectConsistent) {
  // With full-stretch anchors a size delta of (-20, -10) splits evenly around the centred pivot
  // into insets of 10 and 5.
  RectTransform* rt = MakeRect(parent_, "Child", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10});
  ExpectNear(rt->OffsetMin(), {10, 5});
  ExpectNear(rt->OffsetMax(), {-10, -5});
  // The right edge stays at 90 and the left goes from -90 to -70, so the width is 160 and the
  // centre, where the pivot sits, moves to 10.
  rt->SetOffsetMin({30, 5});  // the left edge moves in by 20
  ExpectRect(rt->GetRect(), {-80, -45, 160, 90});
  ExpectNear({rt->LocalPosition().x, rt->LocalPosition().y}, {10, 0});
  rt->SetOffsetMax({-10, 0});
  // The size delta is the max offset less the min offset: -10 - 30 = -40 and 0 - 5 = -5.
  ExpectNear(rt->SizeDelta(), {-40, -5});

  // The anchors still span the parent's 200, so a width of 80 needs a delta of 80 - 200 = -120.
  rt->SetSizeWithCurrentAnchors(Axis::Horizontal, 80);
  EXPECT_FLOAT_EQ(rt->Size().x, 80);
  EXPECT_FLOAT_EQ(rt->SizeDelta().x, -120);

  // Both vertical anchors move to the chosen edge, so the height no longer follows the parent.
  rt->SetInsetAndSizeFromParentEdge(Edge::Top, 5, 30);
  EXPECT_EQ(rt->AnchorMin().y, 1);
  EXPECT_EQ(rt->AnchorMax().y, 1);
  // The rectangle's top is 5 below the parent's top (50).
  auto corners = rt->GetWorldCorners();
  // Corners run from the bottom left clockwise: 0 bottom left, 1 top left, 2 top right, 3 bottom
  // right.
  EXPECT_NEAR(corners[1].y, 45, 1e-3);
  EXPECT_NEAR(corners[0].y, 15, 1e-3);
  rt->SetInsetAndSizeFromParentEdge(Edge::Left, 7, 20);
  // Read again, since the earlier corners are a copy made before this move. The left edge is -100
  // + 7 = -93.
  corners = rt->GetWorldCorners();
  EXPECT_NEAR(corners[0].x, -93, 1e-3);
  EXPECT_NEAR(corners[3].x, -73, 1e-3);
}

TEST_F(RectTransformTest, ChildrenFollowTheParentsSizeAndKeepTheirAnchoredPositions) {
  RectTransform* stretched = MakeRect(parent_, "Stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20});
  RectTransform* corner = MakeRect(parent_, "Corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {10, 10});
  RectTransform* nested = MakeRect(stretched, "Nested", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0});
  // Only the parent is resized. The new size must reach the stretched child and then its nested
  // child, and the checks read it without a frame in between.
  parent_->SetSizeDelta({400, 300});
  ExpectRect(stretched->GetRect(), {-190, -140, 380, 280});
  ExpectRect(nested->GetRect(), {0, 0, 380, 280});
  ExpectNear(corner->AnchoredPosition(), {-5, -5});
  // The parent's top-right corner is now (200, 150), and the anchored offset of -5 on both axes
  // still applies.
  ExpectNear({corner->LocalPosition().x, corner->LocalPosition().y}, {195, 145});
  // Moving the local position moves the anchored position.
  corner->SetLocalPosition({100, 100, 0});
  // The anchored position is worked back from the same corner: 100 - 200 = -100 and 100 - 150 =
  // -50.
  ExpectNear(corner->AnchoredPosition(), {-100, -50});
  // World corners go through the parent's transform.
  parent_->SetLocalScale({2, 2, 1});
  parent_->SetLocalPosition({1000, 0, 0});
  auto world = nested->GetWorldCorners();
  ExpectNear({world[0].x, world[0].y}, {1000 - 380, -280});
  ExpectNear({world[2].x, world[2].y}, {1000 + 380, 280});
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldPositionOrTheAnchoredPosition) {
  RectTransform* other = Centered(nullptr, "Other", {300, 0}, {100, 100});
  RectTransform* child = MakeRect(parent_, "Child", {0, 0}, {0, 0}, {0.5f, 0.5f}, {10, 10}, {20, 20});
  EXPECT_TRUE(engine::Approximately(child->Position(), Vector3{-90, -40, 0}));
  child->SetParent(other, true);  // the world position stays: the anchored position follows
  EXPECT_TRUE(engine::Approximately(child->Position(), Vector3{-90, -40, 0}));
  // The new parent's bottom-left corner is (250, -50), so staying at (-90, -40) takes an offset of
  // -90 - 250 = -340 and -40 + 50 = 10.
  ExpectNear(child->AnchoredPosition(), {-340, 10});
  child->SetParent(parent_, false);  // the anchored position stays: the world position follows
  ExpectNear(child->AnchoredPosition(), {-340, 10});
  // The same offset from the first parent's corner at (-100, -50) gives (-440, -40).
  EXPECT_TRUE(engine::Approximately(child->Position(), Vector3{-440, -40, 0}));
}

TEST_F(RectTransformTest, ScreenPointsMapIntoRectanglesOfOverlayCanvases) {
  engine::ui::Canvas* canvas = MakeCanvas();
  // The 800 x 600 screen becomes 400 x 300 canvas units of two pixels each.
  canvas->SetScaleFactor(2);
  auto* root = engine::ui::RectOf(canvas);
  ExpectNear(root->Size(), {400, 300});
  RectTransform* box = Centered(root, "Box", {50, 0}, {100, 50});
  // The box's centre is 100 pixels right of the screen's centre (400, 300).
  Vector2 local;
  // A null camera goes with an overlay canvas. The point is (20, 10) pixels from the box's centre,
  // which is (10, 5) in units.
  ASSERT_TRUE(engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*box, {520, 310}, nullptr, local));
  ExpectNear(local, {10, 5});
  EXPECT_TRUE(engine::ui::RectTransformUtility::RectangleContainsScreenPoint(*box, {590, 340}, nullptr));
  EXPECT_FALSE(engine::ui::RectTransformUtility::RectangleContainsScreenPoint(*box, {610, 300}, nullptr));
  auto world = box->GetWorldCorners();
  // World coordinates of an overlay canvas are screen pixels: 100 x 50 units become 200 x 100
  // around (500, 300). That is why x 590 hits above and 610 misses.
  ExpectNear({world[0].x, world[0].y}, {400, 250});
  ExpectNear({world[2].x, world[2].y}, {600, 350});
}

TEST_F(RectTransformTest, CameraMapsWorldAndScreenBothWays) {
  GameObject* go = GameObject::Create("Main Camera");
  // Camera::Main() is expected to find the camera by this tag, and only while it is enabled, as
  // the last check shows.
  go->SetTag("MainCamera");
  auto* cam = go->AddComponent<engine::Camera>();
  go->GetTransform()->SetPosition({0, 0, -10});
  EXPECT_EQ(engine::Camera::Main(), cam);
  cam->SetOrthographicSize(5);  // 600 pixels show 10 units: 60 pixels a unit
  // From the screen centre: 400 + 1 x 60 = 460 and 300 + 2 x 60 = 420. The z is the distance from
  // the camera, and the way back needs that same distance.
  Vector3 s = cam->WorldToScreenPoint({1, 2, 0});
  EXPECT_NEAR(s.x, 460, 1e-3);
  EXPECT_NEAR(s.y, 420, 1e-3);
  EXPECT_NEAR(s.z, 10, 1e-3);
  EXPECT_TRUE(engine::Approximately(cam->ScreenToWorldPoint({460, 420, 10}), Vector3{1, 2, 0}));
  cam->SetOrthographic(false);
  // The half height seen at distance 10 is 10 x tan(45) = 10 units, so a unit is 30 pixels there:
  // 400 + 30 = 430 and 300 + 60 = 360.
  cam->SetFieldOfView(90);  // at distance 10, 300 pixels cover 10 units
  s = cam->WorldToScreenPoint({1, 2, 0});
  EXPECT_NEAR(s.x, 430, 1e-2);
  EXPECT_NEAR(s.y, 360, 1e-2);
  EXPECT_TRUE(engine::Approximately(cam->ScreenToWorldPoint({430, 360, 10}), Vector3{1, 2, 0}, 1e-3f));
  cam->SetEnabled(false);
  EXPECT_EQ(engine::Camera::Main(), nullptr);
}

TEST_F(RectTransformTest, CameraModeCanvasMapsScreenPointsThroughItsCamera) {
  GameObject* go = GameObject::Create("Camera");
  auto* cam = go->AddComponent<engine::Camera>();
  // That makes 100 pixels a unit, so canvas and world units differ and a mapping that skipped the
  // camera would miss.
  cam->SetOrthographicSize(3);  // 600 pixels show 6 units
  go->GetTransform()->SetPosition({5, 0, -50});
  engine::ui::Canvas* canvas = MakeCanvas();
  canvas->SetRenderMode(engine::ui::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  RectTransform* box = Centered(engine::ui::RectOf(canvas), "Box", {100, 0}, {50, 50});
  Vector2 local;
  // The box's centre is at screen point (500, 300), 100 right of the middle, so the point is (10,
  // 5) away from it.
  ASSERT_TRUE(engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*box, {510, 305}, cam, local));
  ExpectNear(local, {10, 5}, 1e-2f);
  EXPECT_EQ(canvas->EventCamera(), cam);
  ExpectNear(engine::ui::RectTransformUtility::WorldToScreenPoint(cam, box->Position()), {500, 300}, 1e-2f);
  // The canvas follows its camera.
  go->GetTransform()->SetPosition({-20, 4, -50});
  cam->SetOrthographicSize(6);
  // The canvas is fitted to the moved and zoomed camera during the frame. The box must then land
  // on the same screen point as before, although its world position and scale have changed.
  Frame();
  ExpectNear(engine::ui::RectTransformUtility::WorldToScreenPoint(cam, box->Position()), {500, 300}, 1e-2f);
  ASSERT_TRUE(engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*box, {510, 305}, cam, local));
  ExpectNear(local, {10, 5}, 1e-2f);
}

TEST_F(RectTransformTest, ScalerFollowsTheScreen) {
  engine::ui::Canvas* canvas = MakeCanvas();
  auto* scaler = canvas->GetGameObject()->AddComponent<engine::ui::CanvasScaler>();
  scaler->SetReferenceResolution({1080, 1920});
  scaler->SetUiScaleMode(engine::ui::ScaleMode::ScaleWithScreenSize);
  struct Case {
    int w, h;
    float match;
    float factor;
  };
  // The width and height ratios to the reference are blended by the match value: 0 uses the width,
  // 1 the height. On 2160 x 960 the ratios are 2 and 0.5; halfway gives 1, their geometric mean,
  // where a plain average would give 1.25.
  const Case cases[] = {{540, 960, 0, 0.5f}, {1080, 960, 1, 0.5f}, {2160, 960, 0.5f, 1.0f}, {2160, 960, 0, 2.0f}};
  for (const Case& c : cases) {
    engine::Screen::SetSize(c.w, c.h);
    scaler->SetMatchWidthOrHeight(c.match);
    Frame();
    EXPECT_NEAR(canvas->ScaleFactor(), c.factor, 1e-4) << c.w << "x" << c.h << " match " << c.match;
    // The canvas covers the whole screen in scaled units: 2160 x 960 at factor 2 is 1080 x 480.
    ExpectNear(engine::ui::RectOf(canvas)->Size(), {c.w / c.factor, c.h / c.factor}, 1e-2f);
  }
  scaler->SetUiScaleMode(engine::ui::ScaleMode::ConstantPixelSize);
  scaler->SetScaleFactor(3);
  // Checked without a frame, so the setter has to pass the factor on at once.
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 3);
}

}  // namespace
