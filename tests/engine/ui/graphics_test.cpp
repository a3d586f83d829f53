// Graphics: image types and fills, lost sprites, mesh modifiers and hit-test filters, masks, text.

#include <cmath>
#include <memory>

#include "engine/assets/asset.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/text.h"
#include "engine/ui/text/font.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector4;
using engine::ui::DrawCommand;
using engine::ui::FillMethod;
using engine::ui::Image;
using engine::ui::ImageType;
using engine::ui::LastDrawList;
using engine::ui::RectTransform;
using ui_test::ExpectRect;

// Tests build images on one shared canvas, run Frame() to get a draw list, then read the commands
// from LastDrawList(). A command's first and count index the list's vertices or, for text, its
// glyphs, so a command can only be read together with the list it came from.
class GraphicsTest : public ui_test::UiTest {
 protected:
  // The texture must exist before the sprites, which take its raw pointer. "wide" has a 2:1 shape
  // for the aspect check; "frame" is 40 x 40 with 10-pixel borders, which leaves a 20 x 20 middle
  // to slice.
  GraphicsTest() {
    texture_ = std::make_unique<Texture2D>("atlas", 200, 100);
    sprite_ = std::make_unique<Sprite>("wide", texture_.get(), Rect{0, 0, 200, 100}, Vector2{100, 50}, Vector4{});
    sliced_ = std::make_unique<Sprite>("frame", texture_.get(), Rect{0, 0, 40, 40}, Vector2{20, 20}, Vector4{10, 10, 10, 10});
    canvas_ = MakeCanvas();
  }
  // Images land on the canvas centre, screen point (400, 300), so a 100 x 100 image covers x 350
  // to 450 and y 250 to 350. The expected rectangles below start from that. Without a sprite the
  // image still draws, as a plain box.
  Image* MakeImage(Vector2 size, Sprite* sprite = nullptr) {
    RectTransform* rt = Centered(engine::ui::RectOf(canvas_), "Image", {0, 0}, size);
    auto* image = rt->GetGameObject()->AddComponent<Image>();
    image->SetSprite(sprite);
    return image;
  }
  // The area covered by a command's triangles.
  static float Area(const DrawCommand& c) {
    // Sums half the absolute cross product of two edges of each triangle, so winding does not
    // matter. Overlapping triangles would be counted twice, which makes an overdrawn fill show up
    // as too large an area.
    const auto& v = LastDrawList().vertices;
    float area = 0;
    // Steps through whole triangles; the i + 2 test keeps the third vertex inside the command's
    // range.
    for (std::uint32_t i = c.first; i + 2 < c.first + c.count + 0; i += 3) {
      Vector2 a = v[i].position, b = v[i + 1].position, d = v[i + 2].position;
      area += std::fabs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
  }
  // The smallest rectangle around a command's vertices, as x, y, width and height. The extremes
  // start inside out so that the first vertex replaces all four; a command with no vertices would
  // give a negative size.
  static Rect Bounds(const DrawCommand& c) {
    const auto& v = LastDrawList().vertices;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
      x0 = std::min(x0, v[i].position.x);
      y0 = std::min(y0, v[i].position.y);
      x1 = std::max(x1, v[i].position.x);
      y1 = std::max(y1, v[i].position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }

  // Members are destroyed in reverse order, so declaring the texture first makes it outlive the
  // sprites that point to it.
  std::unique_ptr<Texture2D> texture_;
  std::unique_ptr<Sprite> sprite_, sliced_;
  engine::ui::Canvas* canvas_;
};

TEST_F(GraphicsTest, SimpleSlicedAndPreservedAspect) {
  Image* image = MakeImage({100, 100}, sprite_.get());
  image->SetPreserveAspect(true);
  Frame();
  // An assertion rather than an expectation, because the next lines index commands[0].
  ASSERT_EQ(LastDrawList().commands.size(), 1u);
  EXPECT_EQ(LastDrawList().commands[0].texture, texture_.get());
  // The full width of 100 needs a height of 50, and the 50 left over is split evenly: y = 250 + 25
  // = 275.
  ExpectRect(Bounds(LastDrawList().commands[0]), {350, 275, 100, 50});  // 2:1 fitted, centred
  image->SetPreserveAspect(false);
  image->SetSprite(sliced_.get());
  image->SetImageType(ImageType::Sliced);
  Frame();
  // Taken after Frame(), as it refers to an entry of the list which that frame has built.
  const DrawCommand& c = LastDrawList().commands[0];
  // A 3 x 3 grid of pieces, each two triangles with their own three vertices: 54 in all.
  EXPECT_EQ(c.count, 9u * 6u);
  // The bottom-left corner piece keeps the 10-pixel border.
  const auto& v = LastDrawList().vertices;
  // Relies on the vertex order: the first piece is the bottom-left one, and its vertices 0 and 2
  // are opposite corners.
  ExpectRect({v[c.first].position.x, v[c.first].position.y, v[c.first + 2].position.x - v[c.first].position.x,
              v[c.first + 2].position.y - v[c.first].position.y},
             {350, 250, 10, 10});
  image->SetFillCenter(false);
  Frame();
  // Dropping the middle piece takes away six vertices and leaves the eight border pieces.
  EXPECT_EQ(LastDrawList().commands[0].count, 8u * 6u);
  // The preferred width comes from the 40-pixel sprite, not from the 100-wide rectangle it is
  // stretched over.
  EXPECT_FLOAT_EQ(image->PreferredWidth(), 40);
}

// The box is 100 x 100, so a fill amount maps to 10000 times that amount in area.
TEST_F(GraphicsTest, FilledImagesCoverTheirFraction) {
  Image* image = MakeImage({100, 100});
  image->SetImageType(ImageType::Filled);
  struct Case {
    FillMethod method;
    int origin;
    float amount;
    float area;
  };
  // The radial sweeps end on multiples of 45 degrees, where the share of the square equals the
  // share of the angle. For example, 0.125 of Radial360 is a 45-degree triangle with legs of 50,
  // or 1250. At an angle such as 30 degrees the two would differ, and the simple product would no
  // longer hold.
  const Case cases[] = {
      {FillMethod::Horizontal, 0, 0.3f, 3000},  {FillMethod::Vertical, 1, 0.5f, 5000},
      {FillMethod::Radial360, 2, 0.25f, 2500},  {FillMethod::Radial360, 0, 0.5f, 5000},
      {FillMethod::Radial360, 1, 0.125f, 1250}, {FillMethod::Radial90, 0, 0.5f, 5000},
      {FillMethod::Radial180, 0, 0.5f, 5000},   {FillMethod::Radial180, 3, 1.0f, 10000},
      {FillMethod::Radial360, 0, 0.0f, 0},      {FillMethod::Radial360, 0, 1.0f, 10000},
  };
  for (const Case& c : cases) {
    // One image serves every case, so each case sets all three values and nothing carries over
    // from the one before.
    image->SetFillMethod(c.method);
    image->SetFillOrigin(c.origin);
    image->SetFillAmount(c.amount);
    Frame();
    // A fill of zero may produce no command at all, which counts as an area of 0 and keeps
    // commands[0] from being read.
    float area = LastDrawList().commands.empty() ? 0 : Area(LastDrawList().commands[0]);
    EXPECT_NEAR(area, c.area, 1.0f) << "method " << static_cast<int>(c.method) << " origin " << c.origin
                                    << " amount " << c.amount;
  }
  // Horizontal from the right: the right part is drawn.
  image->SetFillMethod(FillMethod::Horizontal);
  image->SetFillOrigin(1);
  // A quarter of 100 is 25, measured back from the right edge at 450, so the piece starts at 425.
  // The area alone could not tell this from a fill that starts on the left.
  image->SetFillAmount(0.25f);
  Frame();
  ExpectRect(Bounds(LastDrawList().commands[0]), {425, 250, 25, 100});
  // Radial 360 from the top, clockwise: a quarter is the top-right quarter.
  image->SetFillMethod(FillMethod::Radial360);
  // The fill amount is still 0.25 from the horizontal check above.
  image->SetFillOrigin(2);
  image->SetFillClockwise(true);
  Frame();
  ExpectRect(Bounds(LastDrawList().commands[0]), {400, 300, 50, 50});
  // The sweep now leaves the top towards the left, so the quarter is mirrored to x 350 to 400
  // while y stays 300 to 350.
  image->SetFillClockwise(false);
  Frame();
  ExpectRect(Bounds(LastDrawList().commands[0]), {350, 300, 50, 50});
}

// Covers the difference between a sprite that was set and then destroyed, which stops the drawing,
// and one that was never set, which does not.
TEST_F(GraphicsTest, AnImageWhoseSpriteWentDrawsNothingAndSaysSoOnce) {
  Image* image = MakeImage({50, 50}, sprite_.get());
  Image* plain = MakeImage({50, 50});  // no sprite at all: a white box
  Frame();
  EXPECT_EQ(LastDrawList().commands.size(), 2u);
  sprite_.reset();
  // Read without a new Frame(): destroying the sprite must itself take the command out of the last
  // list, since the command holds a pointer to the sprite's image data.
  EXPECT_EQ(LastDrawList().commands.size(), 1u);  // the list does not point at what is gone
  // Several frames, so that a warning repeated on each frame would be counted more than once.
  Frames(3);
  EXPECT_EQ(LastDrawList().commands.size(), 1u);
  EXPECT_EQ(LastDrawList().commands[0].source, plain);
  EXPECT_EQ(LastDrawList().commands[0].texture, nullptr);
  std::size_t said = 0;
  // Adds 1 for each warning that contains the phrase and 0 for the others.
  for (const auto& m : log_.Messages(engine::LogLevel::Warning)) said += m.find("has lost its sprite") != std::string::npos;
  EXPECT_EQ(said, 1u) << image->Name();
}

// Halves each position about the mesh's own origin. The modifier works on local coordinates around
// the pivot, which is why the test below finds a 50 x 50 box still centred on (400, 300); scaling
// screen coordinates would have moved it to (200, 150).
class Shrink : public engine::ui::MeshModifier {
 public:
  void ModifyMesh(engine::ui::VertexHelper& mesh) override {
    for (int i = 0; i < mesh.CurrentVertCount(); ++i) mesh.Vertex(i).position = mesh.Vertex(i).position * 0.5f;
  }
};

class Disc : public Image {
 public:
  // Narrows the hit area from the rectangle to a circle. The local point is measured from the
  // pivot, so this needs a centred pivot, and the radius is half the width, which fits a square
  // rectangle.
  bool AcceptsRaycastAt(Vector2 screen, const engine::Camera* camera) override {
    Vector2 local;
    engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*GetRectTransform(), screen, camera, local);
    return local.Magnitude() <= GetRectTransform()->Size().x * 0.5f;
  }
};

TEST_F(GraphicsTest, MeshModifiersAndHitTestFilters) {
  Image* image = MakeImage({100, 100});
  image->GetGameObject()->AddComponent<Shrink>();
  Frame();
  ExpectRect(Bounds(LastDrawList().commands[0]), {375, 275, 50, 50});

  RectTransform* rt = Centered(engine::ui::RectOf(canvas_), "Disc", {0, 0}, {100, 100});
  auto* disc = rt->GetGameObject()->AddComponent<Disc>();
  // These points are 0 and 40 from the centre, within the radius of 50; the last is 45 off on both
  // axes, about 63.6 away.
  EXPECT_TRUE(disc->Raycast({400, 300}, nullptr));
  EXPECT_TRUE(disc->Raycast({440, 300}, nullptr));
  EXPECT_FALSE(disc->Raycast({445, 345}, nullptr));  // in the rectangle's corner, outside the disc
}

TEST_F(GraphicsTest, MasksClipTheGraphicsBelowThem) {
  RectTransform* view = Centered(engine::ui::RectOf(canvas_), "View", {0, 0}, {100, 100});
  view->GetGameObject()->AddComponent<engine::ui::RectMask2D>();
  // Shifted right by 50, this mask covers x 400 to 500 while its parent covers 350 to 450, so only
  // x 400 to 450 is left visible.
  RectTransform* inner = Centered(view, "Inner", {50, 0}, {100, 100});
  inner->GetGameObject()->AddComponent<engine::ui::RectMask2D>();
  auto* deep = Centered(inner, "Deep", {0, 0}, {300, 30})->GetGameObject()->AddComponent<Image>();
  auto* loose = Centered(inner, "Loose", {0, 0}, {300, 30})->GetGameObject()->AddComponent<Image>();
  // A graphic that is not maskable ignores both masks above it, so its command carries no clip.
  loose->SetMaskable(false);
  Frame();
  // This reference is used again after the second Frame() below, which works because
  // LastDrawList() refers to the same list then.
  const auto& cmds = LastDrawList().commands;
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_TRUE(cmds[0].clip.enabled);
  ExpectRect(cmds[0].clip.rect, {400, 250, 50, 100});  // the overlap of both masks
  EXPECT_FALSE(cmds[1].clip.enabled);
  // Rays outside a mask miss what it hides.
  EXPECT_TRUE(deep->Raycast({420, 300}, nullptr));
  // The image spans x 300 to 600, so this point is inside its rectangle and only the masks make
  // the ray miss.
  EXPECT_FALSE(deep->Raycast({500, 300}, nullptr));

  // A mask made from its graphic: clips its children, and may hide the graphic itself.
  RectTransform* panel = Centered(engine::ui::RectOf(canvas_), "Panel", {-200, 0}, {60, 60});
  panel->GetGameObject()->AddComponent<Image>();
  auto* mask = panel->GetGameObject()->AddComponent<engine::ui::Mask>();
  Centered(panel, "Content", {0, 0}, {200, 200})->GetGameObject()->AddComponent<Image>();
  mask->SetShowMaskGraphic(false);
  Frame();
  // The two commands from before plus "Content". The hidden panel image adds none of its own, yet
  // its rectangle, centred on (200, 300), still clips the child.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[2].source->Name(), "Content");
  ExpectRect(cmds[2].clip.rect, {170, 270, 60, 60});
}

TEST_F(GraphicsTest, TextDrawsGlyphRunsSizedByTheFont) {
  // Glyphs and widths come from the default font, so without one there is nothing to measure.
  if (!engine::ui::Font::Default()) GTEST_SKIP() << "the default font is not installed";
  canvas_->SetScaleFactor(2);
  RectTransform* rt = Centered(engine::ui::RectOf(canvas_), "Label", {0, 0}, {300, 40});
  auto* text = rt->GetGameObject()->AddComponent<engine::ui::Text>();
  // The tags colour part of the text but must not appear as glyphs or add to its width.
  text->SetText("Hi <color=#ff0000>there</color>");
  text->SetFontSize(20);
  text->SetColor({0, 0, 0, 1});
  Frame();
  const auto& list = LastDrawList();
  ASSERT_EQ(list.commands.size(), 1u);
  const DrawCommand& c = list.commands[0];
  // For this kind of command, first and count refer to the list's glyphs, not its vertices.
  EXPECT_EQ(c.kind, DrawCommand::Kind::Glyphs);
  EXPECT_EQ(c.font, engine::ui::Font::Default());
  ASSERT_GE(c.count, 7u);  // "Hi" and "there" (a space may or may not carry a glyph)
  EXPECT_EQ(list.glyphs[c.first].code, U'H');
  EXPECT_EQ(list.glyphs[c.first].pixel_size, 40);  // 20 units at scale 2
  // The last glyph belongs to "there", so the tag's red must win over the black set on the whole
  // text.
  EXPECT_EQ(list.glyphs[c.first + c.count - 1].color, (engine::Color32{255, 0, 0, 255}));
  // Inside the rectangle on screen (x from 100 to 700).
  EXPECT_GE(list.glyphs[c.first].pen.x, 100);
  EXPECT_LT(list.glyphs[c.first + c.count - 1].pen.x, 700);
  float width = text->PreferredWidth();
  EXPECT_GT(width, 40);
  engine::ui::TextSettings settings;
  settings.font_size = 20;
  // Measured without the tags and without the canvas scale, which shows that preferred sizes are
  // in canvas units, not pixels.
  EXPECT_NEAR(width, engine::ui::PreferredWidth("Hi there", settings), 1e-3);
  EXPECT_GT(text->PreferredHeight(), 20);
}

}  // namespace
