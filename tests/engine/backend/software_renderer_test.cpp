#include "engine/backend/software_renderer.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>

#include "engine/assets/asset.h"
#include "engine/core/log.h"
#include "engine/ui/text/font.h"
#include "tests/support/engine_fixture.h"

namespace engine {
namespace {

using ui::DrawCommand;
using ui::DrawList;

constexpr Color32 kBlack{0, 0, 0, 255};

// Two triangles for the rectangle [x0, x1) x [y0, y1) in screen pixels, uv over the whole texture
// unless given.
void AddQuad(DrawList& list, Rect r, Color32 c, const Texture2D* texture = nullptr, Vector4 uv = {0, 0, 1, 1},
             ui::ClipRect clip = {}) {
  DrawCommand cmd;
  cmd.texture = texture;
  cmd.first = static_cast<std::uint32_t>(list.vertices.size());
  cmd.count = 6;
  cmd.clip = clip;
  ui::DrawVertex bl{{r.x, r.y}, {uv.x, uv.y}, c}, br{{r.XMax(), r.y}, {uv.z, uv.y}, c};
  ui::DrawVertex tl{{r.x, r.YMax()}, {uv.x, uv.w}, c}, tr{{r.XMax(), r.YMax()}, {uv.z, uv.w}, c};
  // One triangle clockwise, one counter-clockwise: winding does not matter.
  for (const ui::DrawVertex& v : {bl, tl, tr, bl, br, tr}) list.vertices.push_back(v);
  list.commands.push_back(cmd);
}

// The expected image: screen rectangle [x0, x1) x [y0, y1) (y up) set to a colour.
void Fill(RgbaImage& img, int x0, int y0, int x1, int y1, Color32 c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) img.Set(x, img.height - 1 - y, c);
}

TEST(SoftwareRendererTest, QuadsCoverPixelsWhoseCentresAreInside) {
  DrawList list;
  AddQuad(list, {2, 1, 4, 3}, {255, 0, 0, 255});
  // Fractional edges: the centres 0.5 and 1.5 are outside [1.6, 3.4), 2.5 is inside.
  AddQuad(list, {7.6f, 5.6f, 1.8f, 1.8f}, {0, 255, 0, 255});
  RgbaImage expected(10, 8, kBlack);
  Fill(expected, 2, 1, 6, 4, {255, 0, 0, 255});
  Fill(expected, 8, 6, 9, 7, {0, 255, 0, 255});
  EXPECT_EQ(RenderDrawList(list, 10, 8), expected);
}

TEST(SoftwareRendererTest, BlendsAlphaOverWhatIsDrawnAndOnlyOncePerPixel) {
  DrawList list;
  AddQuad(list, {0, 0, 8, 8}, {0, 0, 255, 255});
  // A half-transparent quad: its two triangles share a diagonal whose pixels must blend once.
  AddQuad(list, {0, 0, 8, 8}, {255, 0, 0, 64});
  RgbaImage img = RenderDrawList(list, 8, 8);
  RgbaImage expected(8, 8, {static_cast<std::uint8_t>(64), 0, static_cast<std::uint8_t>(191), 255});
  EXPECT_EQ(img, expected);

  DrawList over_clear;
  AddQuad(over_clear, {0, 0, 2, 2}, {200, 100, 0, 128});
  RgbaImage clear = RenderDrawList(over_clear, 2, 2, {0, 0, 0, 0});
  // colour = src * a + dst * (1 - a); alpha = a + dst_a * (1 - a)
  EXPECT_EQ(clear.At(0, 0), (Color32{100, 50, 0, 128}));
}

TEST(SoftwareRendererTest, TexturedQuadsSampleTheNearestTexelWithVUp) {
  // A 2 x 2 texture, rows from the top: red green / blue white.
  Texture2D tex("t", 2, 2);
  ASSERT_TRUE(tex.SetPixels({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
  DrawList list;
  AddQuad(list, {0, 0, 4, 4}, {255, 255, 255, 255}, &tex);
  // The top-right texel alone, tinted half grey.
  AddQuad(list, {4, 0, 2, 2}, {128, 128, 128, 255}, &tex, {0.5f, 0.5f, 1, 1});
  // A texture without pixels draws in the vertex colour.
  Texture2D empty("e", 4, 4);
  AddQuad(list, {6, 0, 2, 2}, {10, 20, 30, 255}, &empty);
  RgbaImage expected(8, 4, kBlack);
  Fill(expected, 0, 2, 2, 4, {255, 0, 0, 255});   // v high: the top row
  Fill(expected, 2, 2, 4, 4, {0, 255, 0, 255});
  Fill(expected, 0, 0, 2, 2, {0, 0, 255, 255});
  Fill(expected, 2, 0, 4, 2, {255, 255, 255, 255});
  Fill(expected, 4, 0, 6, 2, {0, 128, 0, 255});
  Fill(expected, 6, 0, 8, 2, {10, 20, 30, 255});
  EXPECT_EQ(RenderDrawList(list, 8, 4), expected);
}

TEST(SoftwareRendererTest, ClipRectanglesCutDrawsByPixelCentre) {
  DrawList list;
  AddQuad(list, {0, 0, 10, 10}, {255, 255, 0, 255}, nullptr, {0, 0, 1, 1}, {true, {2, 3, 4, 2}});
  AddQuad(list, {0, 0, 10, 10}, {0, 255, 255, 255}, nullptr, {0, 0, 1, 1}, {true, {7.4f, 7.6f, 20, 20}});
  AddQuad(list, {0, 0, 10, 10}, {255, 255, 255, 255}, nullptr, {0, 0, 1, 1}, {true, {5, 5, 0, 0}});  // empty
  RgbaImage expected(10, 10, kBlack);
  Fill(expected, 2, 3, 6, 5, {255, 255, 0, 255});
  Fill(expected, 7, 8, 10, 10, {0, 255, 255, 255});
  EXPECT_EQ(RenderDrawList(list, 10, 10), expected);
}

TEST(SoftwareRendererTest, GlyphRunsTintCoverageAndClip) {
  const ui::Font* font = ui::Font::Default();
  ASSERT_NE(font, nullptr);
  DrawList list;
  list.glyphs.push_back({U'A', ui::FontStyle::Normal, 24, {3.4f, 4.6f}, {0, 255, 0, 255}});
  list.glyphs.push_back({U'g', ui::FontStyle::Bold, 24, {20, 10}, {255, 0, 0, 128}});
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Glyphs;
  cmd.font = font;
  cmd.count = 2;
  list.commands.push_back(cmd);
  RgbaImage img = RenderDrawList(list, 40, 32);

  RgbaImage expected(40, 32, kBlack);
  auto place = [&](RgbaImage& out, const ui::DrawGlyph& g, int pen_x, int pen_y, int clip_x1) {
    const ui::GlyphBitmap& bm = font->Glyph(g.code, g.pixel_size, g.style);
    ASSERT_GT(bm.width, 0);
    for (int r = 0; r < bm.height; ++r)
      for (int c = 0; c < bm.width; ++c) {
        int x = pen_x + bm.bearing_x + c, y = pen_y + bm.bearing_y - 1 - r;
        if (x < 0 || x >= clip_x1 || y < 0 || y >= out.height) continue;
        float a = bm.coverage[static_cast<std::size_t>(r * bm.width + c)] / 255.0f * g.color.a / 255.0f;
        Color32 d = out.At(x, out.height - 1 - y);
        auto mix = [&](int s, int dst) { return static_cast<std::uint8_t>(std::lround(s * a + dst * (1 - a))); };
        out.Set(x, out.height - 1 - y, {mix(g.color.r, d.r), mix(g.color.g, d.g), mix(g.color.b, d.b), 255});
      }
  };
  place(expected, list.glyphs[0], 3, 5, 40);  // the pen snaps to the nearest pixel corner
  place(expected, list.glyphs[1], 20, 10, 40);
  ASSERT_EQ(img.width, expected.width);
  int differing = 0, inked = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      Color32 a = img.At(x, y), b = expected.At(x, y);
      // The renderer blends in integers; a float reference may round one step apart.
      if (std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1) ++differing;
      if (!(a == kBlack)) ++inked;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 40);

  list.commands[0].clip = {true, {0, 0, 20, 32}};
  RgbaImage clipped = RenderDrawList(list, 40, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(clipped.At(x, y), x < 20 ? img.At(x, y) : kBlack) << x << "," << y;
}

TEST(SoftwareRendererTest, BadCommandsDrawWhatTheListHolds) {
  DrawList list;
  AddQuad(list, {0, 0, 2, 2}, {255, 255, 255, 255});
  list.commands[0].count = 600;  // past the vertices
  DrawCommand glyphs;
  glyphs.kind = DrawCommand::Kind::Glyphs;
  glyphs.first = 5;
  glyphs.count = 3;  // no glyphs in the list
  list.commands.push_back(glyphs);
  list.vertices.push_back({{0, 0}, {0, 0}, {}});  // a stray vertex, no triangle
  RgbaImage expected(4, 4, kBlack);
  Fill(expected, 0, 0, 2, 2, {255, 255, 255, 255});
  EXPECT_EQ(RenderDrawList(list, 4, 4), expected);
  EXPECT_EQ(RenderDrawList(list, 0, 0).pixels.size(), 0u);
}

TEST(SoftwareRendererTest, WritesPngFilesThatReadBackTheSame) {
  DrawList list;
  AddQuad(list, {1, 1, 3, 2}, {10, 200, 30, 255});
  AddQuad(list, {0, 0, 2, 4}, {255, 255, 255, 100});
  testing_support::TempDir tmp;
  std::filesystem::path dir = tmp.Path();
  std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(WriteScreenshot(list, 5, 4, path));
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  RgbaImage read;
  read.width = w;
  read.height = h;
  read.pixels.assign(data, data + static_cast<std::size_t>(w * h * 4));
  stbi_image_free(data);
  EXPECT_EQ(read, RenderDrawList(list, 5, 4));

  LogCapture log;
  EXPECT_FALSE(WriteScreenshot(list, 5, 4, (dir / "no" / "such" / "folder.png").string()));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "folder.png"));
  EXPECT_FALSE(WriteScreenshot(list, 0, 0, (dir / "empty.png").string()));
}

// Rectangles take a faster path than other triangles: they must draw the very pixels the two
// triangles draw one at a time (each its own command, so no rectangle is seen).
TEST(SoftwareRendererTest, RectanglesDrawTheSamePixelsAsTheirTrianglesOneByOne) {
  Texture2D texture("t", 3, 5);
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 15; ++i) {
    for (std::uint8_t c : {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
                           static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(120 + i * 9)}) {
      px.push_back(c);
    }
  }
  ASSERT_TRUE(texture.SetPixels(px));
  struct Case {
    Rect rect;
    Vector4 uv;
    ui::ClipRect clip;
    const Texture2D* texture;
  };
  const Case cases[] = {
      {{2.3f, 1.7f, 20.9f, 13.2f}, {0, 0, 1, 1}, {}, &texture},
      {{-4.5f, 3.5f, 31.0f, 9.0f}, {0.2f, 0.9f, 0.7f, 0.1f}, {}, &texture},  // flipped, off screen
      {{1, 1, 25, 15}, {0, 0, 1, 1}, {true, {5.5f, 2.5f, 9, 7}}, &texture},
      {{0.5f, 0.5f, 7.25f, 3.75f}, {0, 0, 1, 1}, {}, nullptr},
  };
  for (const Case& c : cases) {
    DrawList quad, triangles;
    AddQuad(quad, c.rect, {200, 150, 100, 180}, c.texture, c.uv, c.clip);
    AddQuad(triangles, c.rect, {200, 150, 100, 180}, c.texture, c.uv, c.clip);
    triangles.commands[0].count = 3;
    DrawCommand second = triangles.commands[0];
    second.first = 3;
    triangles.commands.push_back(second);
    RgbaImage a = RenderDrawList(quad, 28, 18, {10, 20, 30, 255});
    RgbaImage b = RenderDrawList(triangles, 28, 18, {10, 20, 30, 255});
    EXPECT_TRUE(a == b) << "rect " << c.rect.x << ", " << c.rect.y;
  }
}

}  // namespace
}  // namespace engine
