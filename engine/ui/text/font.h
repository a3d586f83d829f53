#pragma once
// Fonts: faces loaded with FreeType, their metrics and their glyphs. The shipped face is DejaVu Sans
// (Debian's fonts-dejavu-core), so text measures the same headless and in a window.
// Main thread only. No header here includes FreeType.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/draw_list.h"

namespace engine::ui {

// A glyph rendered at one pixel size: 8-bit coverage, rows from top to bottom.
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int bearing_x = 0;  // from the pen to the bitmap's left edge, pixels
  int bearing_y = 0;  // from the baseline up to the bitmap's top edge, pixels
  float advance = 0;  // pixels to the next pen position
  std::vector<std::uint8_t> coverage;
};

class Font {
 public:
  // The default face, loaded on first use. None when it cannot be found (one error log that says
  // which package to install); text then draws nothing and measures 0.
  static Font* Default();
  // A face from a TrueType or OpenType file; none (and an error log naming the file) on failure.
  static std::unique_ptr<Font> FromFile(const std::string& path);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& Name() const;
  // Vertical metrics at a pixel size, in pixels: ascent above the baseline, descent below it
  // (positive), and the distance between baselines.
  float Ascent(int pixel_size) const;
  float Descent(int pixel_size) const;
  float LineHeight(int pixel_size) const;
  float Advance(char32_t code, int pixel_size, FontStyle style = FontStyle::Normal) const;
  float Kerning(char32_t left, char32_t right, int pixel_size) const;
  // Cached; a glyph the face lacks gives the face's missing-glyph box.
  const GlyphBitmap& Glyph(char32_t code, int pixel_size, FontStyle style = FontStyle::Normal) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
