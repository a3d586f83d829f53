// A screen drawn end to end: a canvas with an image and a text, frames stepped, the frame's draw
// list rendered and written as PNG, as `--screenshot` does, and compared with an image the test
// builds from the layout it asked for.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>

#include "engine/assets/asset.h"
#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/text/font.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_place.h"

namespace engine {
namespace {

class ScreenshotTest : public testing_support::EngineTest {
 protected:
  static RgbaImage ReadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    RgbaImage img;
    if (!data) return img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    stbi_image_free(data);
    return img;
  }
};

TEST_F(ScreenshotTest, ACanvasWithAnImageAndATextLooksAsLaidOut) {
  const ui::Font* font = ui::Font::Default();
  ASSERT_NE(font, nullptr);
  Screen::SetSize(64, 40);
  GameObject* canvas_go = ui::UiObject("Canvas");
  canvas_go->AddComponent<ui::Canvas>();

  // A 2 x 2 texture, rows from the top: red green / blue white, drawn 16 pixels square.
  Texture2D texture("quadrants", 2, 2);
  ASSERT_TRUE(texture.SetPixels({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
  auto* image = testing_support::PlaceAt("Image", canvas_go->GetTransform(), {4, 4, 16, 16})->AddComponent<ui::RawImage>();
  image->SetTexture(&texture);

  const Rect text_rect{24, 1, 38, 38};  // "you" wraps to a second line
  auto* text = testing_support::PlaceAt("Text", canvas_go->GetTransform(), text_rect)->AddComponent<ui::Text>();
  text->SetText("Hi <color=#FFFF00>you</color>");
  text->SetFontSize(16);
  text->SetColor(Color::White());
  Frames(3);

  std::string path = (dir_.Path() / "screen.png").string();
  ASSERT_TRUE(WriteScreenshot(ui::LastDrawList(), Screen::Width(), Screen::Height(), path));
  RgbaImage shot = ReadPng(path);
  ASSERT_EQ(shot.width, 64);
  ASSERT_EQ(shot.height, 40);

  // The expected screen: black, the four texels, and each glyph's coverage over it, placed as the
  // layout of the text in its rectangle says (pens snapped to the nearest pixel corner).
  RgbaImage expected(64, 40, {0, 0, 0, 255});
  auto fill = [&](int x0, int y0, int x1, int y1, Color32 c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) expected.Set(x, expected.height - 1 - y, c);
  };
  fill(4, 12, 12, 20, {255, 0, 0, 255});
  fill(12, 12, 20, 20, {0, 255, 0, 255});
  fill(4, 4, 12, 12, {0, 0, 255, 255});
  fill(12, 4, 20, 12, {255, 255, 255, 255});

  ui::TextSettings settings;
  settings.font_size = 16;
  settings.color = Color::White();
  settings.extents = {text_rect.width, text_rect.height};
  ui::TextLayout layout = ui::LayoutText("Hi <color=#FFFF00>you</color>", settings);
  ASSERT_EQ(layout.glyphs.size(), 5u);
  int inked = 0;
  for (const ui::LaidOutGlyph& g : layout.glyphs) {
    const ui::GlyphBitmap& bm = font->Glyph(g.code, g.pixel_size, g.style);
    int left = static_cast<int>(std::floor(text_rect.x + g.pen.x + 0.5f)) + bm.bearing_x;
    int top = static_cast<int>(std::floor(text_rect.y + g.pen.y + 0.5f)) + bm.bearing_y;
    Color32 c = Color32::From(g.color);
    for (int r = 0; r < bm.height; ++r)
      for (int col = 0; col < bm.width; ++col) {
        int a = bm.coverage[static_cast<std::size_t>(r * bm.width + col)];
        if (a == 0) continue;
        int x = left + col, y = expected.height - 1 - (top - 1 - r);
        Color32 d = expected.At(x, y);
        auto mix = [&](int s, int dst) { return static_cast<std::uint8_t>((s * a + dst * (255 - a) + 127) / 255); };
        expected.Set(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), 255});
        ++inked;
      }
  }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(shot, expected);
  // The text stays in its rectangle and the yellow word is yellow.
  int yellow = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      Color32 p = shot.At(x, y);
      if (x < 20 || p == Color32{0, 0, 0, 255}) continue;
      EXPECT_GE(x, 24);
      if (p.r > 0 && p.r == p.g && p.b == 0) ++yellow;
    }
  EXPECT_GT(yellow, 10);

  // The app writes its screenshot in the quit sequence: the last frame's list is still whole there.
  RgbaImage at_quit;
  Application::Quitting() += [&] { at_quit = RenderDrawList(ui::LastDrawList(), Screen::Width(), Screen::Height()); };
  engine_->Shutdown();
  EXPECT_EQ(at_quit, expected);
}

}  // namespace
}  // namespace engine
