#include "engine/ui/text/font.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine::ui {
namespace {

const Font& DefaultFont() {
  const Font* f = Font::Default();
  if (!f) throw std::runtime_error("DejaVu Sans is missing: install fonts-dejavu-core");
  return *f;
}

TEST(FontTest, DefaultIsDejaVuSansWithLinearMetrics) {
  const Font& font = DefaultFont();
  EXPECT_EQ(font.Name(), "DejaVu Sans");
  EXPECT_EQ(Font::Default(), &font);
  // The face's design metrics, scaled linearly: DejaVu Sans has 2048 units per em, ascender 1901,
  // descender -483, line gap included in a height of 2384, and 'H' 1540 units wide.
  EXPECT_NEAR(font.Ascent(2048), 1901, 1e-3);
  EXPECT_NEAR(font.Descent(2048), 483, 1e-3);
  EXPECT_NEAR(font.LineHeight(2048), 2384, 1e-3);
  EXPECT_NEAR(font.Advance(U'H', 2048), 1540, 1e-3);
  for (char32_t c : {U'a', U'W', U'1', U'é'}) {
    EXPECT_NEAR(font.Advance(c, 28), 2 * font.Advance(c, 14), 1e-4) << static_cast<int>(c);
  }
  EXPECT_EQ(font.Advance(U'a', 0), 0);
  EXPECT_EQ(font.LineHeight(-3), 0);
}

TEST(FontTest, StylesChangeGlyphsAsExpected) {
  const Font& font = DefaultFont();
  // Bold comes from the bold file: wider. Italic is a shear of the upright face: same advance,
  // its bitmap leans right, so it is at least as wide.
  EXPECT_GT(font.Advance(U'n', 20, FontStyle::Bold), font.Advance(U'n', 20));
  EXPECT_EQ(font.Advance(U'l', 20, FontStyle::Italic), font.Advance(U'l', 20));
  const GlyphBitmap& upright = font.Glyph(U'l', 40);
  const GlyphBitmap& italic = font.Glyph(U'l', 40, FontStyle::Italic);
  EXPECT_GT(italic.width, upright.width);
  EXPECT_EQ(italic.height, upright.height);
}

TEST(FontTest, GlyphsAreCachedAndCoverTheirBox) {
  const Font& font = DefaultFont();
  const GlyphBitmap& a = font.Glyph(U'A', 32);
  EXPECT_EQ(&a, &font.Glyph(U'A', 32));
  ASSERT_GT(a.width, 0);
  ASSERT_GT(a.height, 0);
  EXPECT_EQ(a.coverage.size(), static_cast<std::size_t>(a.width * a.height));
  // 'A' sits on the baseline and is about the cap height (1493 units) tall.
  EXPECT_NEAR(a.bearing_y, 32 * 1493 / 2048.0, 1.0);
  EXPECT_NEAR(a.height, 32 * 1493 / 2048.0, 1.5);
  // Its apex is at the top middle, its feet at the bottom corners.
  auto at = [&](int x, int y) { return a.coverage[static_cast<std::size_t>(y * a.width + x)]; };
  EXPECT_GT(at(a.width / 2 - 1, 0) + at(a.width / 2, 0) + at(a.width / 2 + 1, 0), 150);
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_GT(at(0, a.height - 1) + at(1, a.height - 1), 100);
  // A space has an advance and no pixels; a code point the face lacks draws the missing-glyph box.
  EXPECT_EQ(font.Glyph(U' ', 32).coverage.size(), 0u);
  EXPECT_GT(font.Glyph(U' ', 32).advance, 0);
  const GlyphBitmap& missing = font.Glyph(U'\U000F0000', 32);
  EXPECT_GT(missing.width, 0);
  EXPECT_GT(missing.advance, 0);
}

TEST(FontTest, FromFileReportsAFileThatIsNotAFont) {
  LogCapture log;
  EXPECT_EQ(Font::FromFile("/nonexistent/nothing.ttf"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "/nonexistent/nothing.ttf"));
  auto bold = Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->Name(), "DejaVu Sans");
  // A face without a bold file emboldens its outlines.
  EXPECT_GT(bold->Advance(U'n', 20, FontStyle::Bold), bold->Advance(U'n', 20));
}

}  // namespace
}  // namespace engine::ui
