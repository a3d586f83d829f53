// The circular image's mesh and hit test (with points level with a rim vertex), and the graphic
// that only takes rays.

#include "adapt/circle_image.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/asset.h"
#include "engine/ui/event_system.h"
#include "tests/engine/ui/event_fixture.h"

namespace {

using engine::Color32;
using engine::Vector2;
using Example2_2::CircleImage;

class CircleImageTest : public ui_test::EventTest {
 protected:
  CircleImage* Circle(Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
    auto* rt = MakeRect(canvas_->GetTransform(), "Circle", {0.5f, 0.5f}, {0.5f, 0.5f}, pivot, {0, 0}, size);
    auto* c = rt->GetGameObject()->AddComponent<CircleImage>();
    c->SetColor({1, 0.5f, 0, 1});
    return c;
  }
  static const Color32 kTint;
  static constexpr Color32 kBlack{0, 0, 0, 255};
};
const Color32 CircleImageTest::kTint = Color32::From({1, 0.5f, 0, 1});

TEST_F(CircleImageTest, TheMeshIsAFanWhoseFillLeavesTheRestOfTheRimBlack) {
  struct Case {
    float fill;
    int tinted_rim;  // rim vertices 0 .. tinted_rim - 1 carry the tint
    Color32 centre;
  };
  for (Case c : {Case{1.0f, 101, kTint}, Case{0.5f, 51, Color32{127, 127, 127, 255}}, Case{0.0f, 1, kBlack}}) {
    CircleImage* img = Circle({100, 100});
    img->SetFillPercent(c.fill);
    img->Rebuild();
    const auto& v = img->Mesh().Vertices();
    ASSERT_EQ(v.size(), 102u);
    ASSERT_EQ(img->Mesh().Indices().size(), 300u);
    EXPECT_EQ(img->circleVertexCount, 102);
    EXPECT_EQ(v[0].color, c.centre) << "fill " << c.fill;
    for (int i = 0; i < 101; ++i) {
      EXPECT_EQ(v[i + 1].color, i < c.tinted_rim ? kTint : kBlack) << "fill " << c.fill << " rim " << i;
    }
    const auto& idx = img->Mesh().Indices();
    EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2]}), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ((std::vector<int>{idx[297], idx[298], idx[299]}), (std::vector<int>{100, 0, 101}));
    ASSERT_TRUE(img->uIVerticesList);
    EXPECT_EQ(img->uIVerticesList->size(), 101u);
    engine::Destroy(img->GetGameObject());
    Frame();
  }
}

TEST_F(CircleImageTest, VertexCountsRoundHalvesToEvenAndZeroSegmentsFailNothing) {
  CircleImage* img = Circle({100, 100});
  img->segementCount = 105;  // 2 + 0.5 * 105 = 54.5 -> 54: rim 0..52 tinted
  img->SetFillPercent(0.5f);
  img->Rebuild();
  EXPECT_EQ(img->Mesh().Vertices()[53].color, kTint);
  EXPECT_EQ(img->Mesh().Vertices()[54].color, kBlack);
  img->SetSegementCount(0);
  img->Rebuild();
  EXPECT_EQ(img->Mesh().Vertices().size(), 2u);
  EXPECT_TRUE(img->Mesh().Indices().empty());
  EXPECT_FALSE(img->ClickPointIsVaild({0, 0}));
}

TEST_F(CircleImageTest, TheDiscIsCentredOnTheRectangleWithItsWidthAsDiameterAndTexturedBySprite) {
  auto* tex = engine::Texture2D::Create("t", 64, 64);
  auto* sprite = engine::Sprite::Create(tex, {0, 0, 32, 64}, {0.5f, 0.5f});
  CircleImage* img = Circle({200, 100}, {0, 0});
  img->SetSprite(sprite);
  img->Rebuild();
  const auto& v = img->Mesh().Vertices();
  EXPECT_NEAR(v[0].position.x, 100, 1e-4);
  EXPECT_NEAR(v[0].position.y, 50, 1e-4);
  EXPECT_NEAR(v[1].position.x, 200, 1e-4);  // angle 0: radius 100
  EXPECT_NEAR(v[26].position.y, 150, 1e-2);  // a quarter turn: beyond the top of the rectangle
  EXPECT_NEAR(v[0].uv0.x, 0.25f, 1e-6);      // the middle of the sprite's outer uv (0..0.5, 0..1)
  EXPECT_NEAR(v[0].uv0.y, 0.5f, 1e-6);
  EXPECT_NEAR(v[1].uv0.x, 0.25f + 0.5f / 200 * 100, 1e-5);
  // The hit test takes the whole disc, also outside the rectangle.
  EXPECT_TRUE(img->ClickPointIsVaild({100, 140}));
  EXPECT_FALSE(img->ClickPointIsVaild({100, 160}));
}

TEST_F(CircleImageTest, PointsLevelWithARimVertexAreJudgedByTheHalfOpenRule) {
  CircleImage* img = Circle({100, 100});
  img->Rebuild();
  struct Case {
    Vector2 p;
    bool inside;
  };
  // The middle and points level with the rim vertex at angle 0 (y = 0) were outside with closed
  // ranges: that vertex was counted on both its edges.
  for (Case c : {Case{{0, 0}, true}, Case{{-30, 0}, true}, Case{{49, 0}, true}, Case{{-49, 0}, true},
                 Case{{51, 0}, false}, Case{{-51, 0}, false}, Case{{0, 49}, true}, Case{{0, -49.9f}, true},
                 Case{{45, 45}, false}, Case{{-45, -45}, false}, Case{{20, 20}, true}}) {
    EXPECT_EQ(img->ClickPointIsVaild(c.p), c.inside) << c.p.x << ", " << c.p.y;
  }
  // Level with each rim vertex (well inside the rim): inside. With closed ranges the vertex ended
  // two edges on the ray's side and the point read as outside.
  const auto& rim = *img->uIVerticesList;
  for (std::size_t i = 0; i < rim.size(); ++i) {
    const float y = rim[i].position.y;
    if (std::abs(y) > 45) continue;
    EXPECT_TRUE(img->ClickPointIsVaild({0, y})) << "level with rim vertex " << i;
  }
}

TEST_F(CircleImageTest, PointerRaysHitOnlyTheDiscAndTheEmptyGraphicCatchesClicksUnseen) {
  CircleImage* img = Circle({100, 100});
  auto* below = Box("Below", {0, 0}, {300, 300});
  img->GetTransform()->SetAsLastSibling();
  auto* blocker_rt = Centered(canvas_->GetTransform(), "Blocker", {200, 0}, {80, 80});
  blocker_rt->GetGameObject()->AddComponent<Empty4Raycast>();
  auto* clicks = blocker_rt->GetGameObject()->AddComponent<ui_test::Recorder>();
  clicks->log = &log;
  Box("Under", {200, 0}, {40, 40});  // under the blocker in drawing order? no: drawn after it
  blocker_rt->SetAsLastSibling();
  Frame();
  auto* es = engine::ui::EventSystem::Current();
  EXPECT_EQ(es->RaycastTop(At(0, 0)).gameObject.Get(), img->GetGameObject());
  EXPECT_EQ(es->RaycastTop(At(45, 45)).gameObject.Get(), below->GetGameObject());  // a corner
  EXPECT_TRUE(img->Mesh().Vertices().size() == 102u);
  auto* empty = blocker_rt->GetGameObject()->GetComponent<Empty4Raycast>();
  EXPECT_EQ(empty->Mesh().Vertices().size(), 0u);
  Tap(At(200, 0));
  EXPECT_EQ(Take(), (std::vector<std::string>{"Blocker:Down", "Blocker:PotentialDrag", "Blocker:Up", "Blocker:Click"}));
  for (const auto& cmd : engine::ui::LastDrawList().commands) EXPECT_NE(cmd.source, empty);
}

}  // namespace
