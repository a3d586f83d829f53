#include "engine/ui/text/text_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/text/font.h"

namespace engine::ui {
namespace {

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = Font::Default();
    ASSERT_NE(font_, nullptr) << "install fonts-dejavu-core";
    settings_.font_size = 20;
    settings_.extents = {400, 300};
  }
  // The width of a plain run at the settings' size, as the font measures it.
  float Width(std::u32string_view s, FontStyle style = FontStyle::Normal, int size = 20) const {
    float w = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      w += font_->Advance(s[i], size, style);
      if (i > 0) w += font_->Kerning(s[i - 1], s[i], size);
    }
    return w;
  }
  std::u32string Codes(const TextLayout& l) const {
    std::u32string out;
    for (const LaidOutGlyph& g : l.glyphs) out += g.code;
    return out;
  }
  const Font* font_ = nullptr;
  TextSettings settings_;
};

TEST_F(TextLayoutTest, PreferredSizesFollowTheFont) {
  float lh = font_->LineHeight(20);
  EXPECT_NEAR(PreferredWidth("Hello", settings_), Width(U"Hello"), 1e-3);
  // One line per explicit break; the widest line counts; trailing spaces do not.
  EXPECT_NEAR(PreferredWidth("ab\nWorld   \nc", settings_), Width(U"World"), 1e-3);
  EXPECT_NEAR(PreferredHeight("ab\nWorld\nc", settings_), 3 * lh, 1e-3);
  settings_.line_spacing = 1.5f;
  EXPECT_NEAR(PreferredHeight("ab\nWorld\nc", settings_), lh + 2 * 1.5f * lh, 1e-3);
  // Wrapped to the width: three words that fit two to a line.
  settings_.line_spacing = 1;
  settings_.extents.x = Width(U"word word") + 1;
  EXPECT_NEAR(PreferredHeight("word word word", settings_), 2 * lh, 1e-3);
  settings_.horizontal_overflow = HorizontalWrapMode::Overflow;
  EXPECT_NEAR(PreferredHeight("word word word", settings_), lh, 1e-3);
  // An empty text, and a trailing break that opens an empty line.
  EXPECT_EQ(PreferredWidth("", settings_), 0);
  EXPECT_EQ(PreferredHeight("", settings_), 0);
  EXPECT_NEAR(PreferredHeight("a\n", settings_), 2 * lh, 1e-3);
}

TEST_F(TextLayoutTest, WidthsAreTheSameAtEveryScaleFactor) {
  // A canvas scaled by 2 renders at 40 pixels and measures the same in local units.
  float at1 = PreferredWidth("Stable width, 123", settings_);
  settings_.scale_factor = 2;
  EXPECT_NEAR(PreferredWidth("Stable width, 123", settings_), at1, 1e-3);
  TextLayout l = LayoutText("Ab", settings_);
  ASSERT_EQ(l.glyphs.size(), 2u);
  EXPECT_EQ(l.glyphs[0].pixel_size, 40);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndBreaksLongWords) {
  struct Case {
    const char* text;
    std::u32string fits;  // the widest run that must fit on a line
    int lines;
    std::u32string second_line_starts;
  };
  const Case cases[] = {
      {"one two three", U"one two", 2, U"t"},
      {"one two three", U"one two three", 1, U""},
      {"one   two", U"one", 2, U"t"},            // the spaces go with the break
      {"abcdefghij", U"abcd", 3, U"e"},          // a word longer than the line breaks between letters
      {"ab\n\ncd", U"abcdefgh", 3, U"c"},        // explicit breaks, an empty line between
  };
  for (const Case& c : cases) {
    settings_.extents.x = Width(c.fits) + 0.5f;
    TextLayout l = LayoutText(c.text, settings_);
    EXPECT_EQ(l.line_count, c.lines) << c.text;
    EXPECT_LE(l.size.x, settings_.extents.x) << c.text;
    if (c.second_line_starts.empty()) continue;
    // The first glyph below the first line starts at the left edge.
    float first_baseline = l.glyphs.front().pen.y;
    for (const LaidOutGlyph& g : l.glyphs) {
      if (g.pen.y < first_baseline) {
        EXPECT_EQ(g.code, c.second_line_starts[0]) << c.text;
        EXPECT_NEAR(g.pen.x, 0, 1e-3) << c.text;
        break;
      }
    }
  }
  // No glyph for spaces; every other character keeps its order.
  EXPECT_EQ(Codes(LayoutText("one two three", settings_)), U"onetwothree");
}

TEST_F(TextLayoutTest, AlignsLinesInTheRectangle) {
  const float w = 400, h = 300;
  float text_w = Width(U"Hi");
  float lh = font_->LineHeight(20), asc = font_->Ascent(20), desc = font_->Descent(20);
  struct Case {
    TextAnchor anchor;
    float x;
    float baseline;
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, h - asc},
      {TextAnchor::UpperCenter, (w - text_w) / 2, h - asc},
      {TextAnchor::UpperRight, w - text_w, h - asc},
      {TextAnchor::MiddleLeft, 0, (h + lh) / 2 - asc},
      {TextAnchor::MiddleCenter, (w - text_w) / 2, (h + lh) / 2 - asc},
      {TextAnchor::LowerRight, w - text_w, desc},
  };
  for (const Case& c : cases) {
    settings_.alignment = c.anchor;
    TextLayout l = LayoutText("Hi", settings_);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_NEAR(l.glyphs[0].pen.x, c.x, 1e-3) << static_cast<int>(c.anchor);
    EXPECT_NEAR(l.glyphs[0].pen.y, c.baseline, 1e-3) << static_cast<int>(c.anchor);
    EXPECT_NEAR(l.size.x, text_w, 1e-3);
    EXPECT_NEAR(l.size.y, lh, 1e-3);
  }
  // Each line is aligned on its own: the short line is centred under the long one.
  settings_.alignment = TextAnchor::UpperCenter;
  TextLayout two = LayoutText("Hi\nHello", settings_);
  ASSERT_EQ(two.glyphs.size(), 7u);
  EXPECT_NEAR(two.glyphs[2].pen.x, (w - Width(U"Hello")) / 2, 1e-3);
  EXPECT_NEAR(two.glyphs[2].pen.y, h - asc - lh, 1e-3);
  // Line spacing moves later baselines only.
  settings_.line_spacing = 2;
  two = LayoutText("Hi\nHello", settings_);
  EXPECT_NEAR(two.glyphs[0].pen.y, h - asc, 1e-3);
  EXPECT_NEAR(two.glyphs[2].pen.y, h - asc - 2 * lh, 1e-3);
}

TEST_F(TextLayoutTest, TruncatesOrOverflowsVertically) {
  float lh = font_->LineHeight(20);
  settings_.extents.y = 2.5f * lh;
  TextLayout l = LayoutText("a\nb\nc\nd", settings_);
  EXPECT_EQ(l.line_count, 2);
  EXPECT_EQ(Codes(l), U"ab");
  EXPECT_NEAR(l.size.y, 2 * lh, 1e-3);
  settings_.vertical_overflow = VerticalWrapMode::Overflow;
  l = LayoutText("a\nb\nc\nd", settings_);
  EXPECT_EQ(l.line_count, 4);
  EXPECT_LT(l.glyphs[3].pen.y, 0);  // below the rectangle
  // A rectangle lower than one line shows nothing when truncating.
  settings_.vertical_overflow = VerticalWrapMode::Truncate;
  settings_.extents.y = lh / 2;
  EXPECT_TRUE(LayoutText("a", settings_).glyphs.empty());
  // Horizontal overflow keeps a line whole past the right edge.
  settings_.extents = {10, 300};
  settings_.horizontal_overflow = HorizontalWrapMode::Overflow;
  l = LayoutText("one two", settings_);
  EXPECT_EQ(l.line_count, 1);
  EXPECT_GT(l.size.x, 10);
}

TEST_F(TextLayoutTest, RichTextTags) {
  settings_.color = Color{0, 0, 1, 1};
  TextLayout l = LayoutText("a<b>b<i>c</i></b><size=40>d</size><color=#FF000080>e</color><color=lime>f</color>g", settings_);
  ASSERT_EQ(Codes(l), U"abcdefg");
  EXPECT_EQ(l.glyphs[0].style, FontStyle::Normal);
  EXPECT_EQ(l.glyphs[1].style, FontStyle::Bold);
  EXPECT_EQ(l.glyphs[2].style, FontStyle::BoldItalic);
  EXPECT_EQ(l.glyphs[3].style, FontStyle::Normal);
  EXPECT_EQ(l.glyphs[3].pixel_size, 40);
  EXPECT_EQ(l.glyphs[4].pixel_size, 20);
  EXPECT_EQ(l.glyphs[4].color, (Color{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(l.glyphs[5].color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(l.glyphs[6].color, settings_.color);
  // Bold widens what follows; a larger size makes the line taller.
  EXPECT_NEAR(l.glyphs[2].pen.x - l.glyphs[1].pen.x, font_->Advance(U'b', 20, FontStyle::Bold), 1e-3);
  EXPECT_NEAR(l.size.y, font_->LineHeight(40), 1e-3);
  EXPECT_NEAR(PreferredWidth("<size=40>d</size>", settings_), font_->Advance(U'd', 40), 1e-3);

  // Tags that are not well formed, or close nothing, are shown as written.
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"</b>x", "</b>x"},
      {"<color=nocolour>x</color>", "<color=nocolour>x</color>"},
      {"<size=big>x", "<size=big>x"},
      {"a < b > c", "a < b > c"},
      {"<b x", "<b x"},
      {"<color=\"red\">x</color>", "x"},
      {"<B>x</B><SIZE=12>y</SIZE>", "xy"},
      {"<b>open to the end", "open to the end"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripRichText(c.text), c.shown) << c.text;
  // With rich text off the tags are text.
  settings_.rich_text = false;
  EXPECT_EQ(LayoutText("<b>x</b>", settings_).glyphs.size(), 8u);
  EXPECT_GT(PreferredWidth("<b>x</b>", settings_), Width(U"x", FontStyle::Bold));
}

TEST_F(TextLayoutTest, ReadsUtf8) {
  TextLayout l = LayoutText("é€😀", settings_);
  EXPECT_EQ(Codes(l), U"é€😀");
  // Bytes that are not UTF-8 read as the replacement character, one per byte; nothing is lost after them.
  l = LayoutText("a\xff\xc3z\xe2\x82", settings_);
  EXPECT_EQ(Codes(l), U"a\uFFFD\uFFFDz\uFFFD\uFFFD");
  // Carriage returns end lines like line feeds; "\r\n" is one break.
  EXPECT_EQ(LayoutText("a\r\nb\rc", settings_).line_count, 3);
}

}  // namespace
}  // namespace engine::ui
