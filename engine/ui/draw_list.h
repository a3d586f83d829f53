#pragma once
// The draw list: what the canvases show in one frame, in drawing order (canvas sorting order, then
// hierarchy order). The UI layer fills it after the canvas-update phase; the backends (the software
// renderer behind screenshots, the desktop window) draw it, and tests read it.
//
// Coordinates are screen pixels with the origin at the bottom-left corner of the screen, y up (the
// same space as pointer positions). Colours already carry the alpha of the canvas groups above.
// Pointers in the list are valid until the list is filled again; nothing in it owns anything.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Object;
class Texture2D;
}  // namespace engine

namespace engine::ui {

class Font;

enum class FontStyle : std::uint8_t { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

struct DrawVertex {
  Vector2 position;  // screen pixels
  Vector2 uv;        // texture coordinates, v = 0 at the texture's bottom row
  Color32 color;     // multiplies the texture's colour
};

struct DrawGlyph {
  char32_t code = 0;
  FontStyle style = FontStyle::Normal;
  int pixel_size = 0;  // the size the glyph is rasterised at, in screen pixels
  Vector2 pen;         // the glyph's origin on the baseline, screen pixels
  Color32 color;
};

// A clip rectangle in screen pixels (from masks); not enabled: no clipping.
struct ClipRect {
  bool enabled = false;
  Rect rect;
  friend bool operator==(ClipRect, ClipRect) = default;
};

struct DrawCommand {
  enum class Kind : std::uint8_t { Triangles, Glyphs };
  Kind kind = Kind::Triangles;
  // Triangles: vertices [first, first + count) of DrawList::vertices, three per triangle, drawn
  // with `texture` (none: white). Glyphs: glyphs [first, first + count) of DrawList::glyphs, drawn
  // with `font`.
  const Texture2D* texture = nullptr;
  const Font* font = nullptr;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  ClipRect clip;
  int sorting_order = 0;           // of the canvas that drew it
  const Object* source = nullptr;  // the graphic that produced it (for tests and debugging)
};

struct DrawList {
  std::vector<DrawVertex> vertices;
  std::vector<DrawGlyph> glyphs;
  std::vector<DrawCommand> commands;
  void Clear() {
    vertices.clear();
    glyphs.clear();
    commands.clear();
  }
};

// The list the canvases produced in the most recent frame (empty before the first frame and when
// no canvas is active). Filled by the UI layer; read by backends and tests.
const DrawList& LastDrawList();

}  // namespace engine::ui
