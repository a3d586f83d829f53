#pragma once
// Laying out a text in a rectangle: rich-text tags (<b>, <i>, <size=N>, <color=#RRGGBB[AA]> or a
// colour name), alignment, line spacing, wrapping and overflow, and the preferred sizes that layout
// groups read. Pure functions of the text and the settings; the Text component calls them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

namespace engine::ui {

class Font;

enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextSettings {
  const Font* font = nullptr;  // none: the default font
  int font_size = 14;          // in local units
  FontStyle style = FontStyle::Normal;
  Color color = Color::Black();
  bool rich_text = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float line_spacing = 1.0f;
  HorizontalWrapMode horizontal_overflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode vertical_overflow = VerticalWrapMode::Truncate;
  Vector2 extents;            // the rectangle's size, local units
  float scale_factor = 1.0f;  // screen pixels per local unit (the canvas's scale)
};

struct LaidOutGlyph {
  char32_t code = 0;
  FontStyle style = FontStyle::Normal;
  int pixel_size = 0;  // font size times scale factor, rounded
  Vector2 pen;         // baseline origin, local units from the rectangle's bottom-left corner
  Color color;
};

struct TextLayout {
  std::vector<LaidOutGlyph> glyphs;
  Vector2 size;  // width of the longest line and height of the lines shown, local units
  int line_count = 0;
};

TextLayout LayoutText(std::string_view text, const TextSettings& settings);
// The width of the text on one line per explicit line break (no wrapping), local units.
float PreferredWidth(std::string_view text, const TextSettings& settings);
// The height of the text wrapped to settings.extents.x (unless it overflows), local units.
float PreferredHeight(std::string_view text, const TextSettings& settings);
// The text without its rich-text tags.
std::string StripRichText(std::string_view text);

}  // namespace engine::ui
