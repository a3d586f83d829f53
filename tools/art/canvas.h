#pragma once
// Drawing for the art maker: an RGBA picture, shapes given as signed distances (negative inside,
// in pixels) filled with one pixel of anti-aliasing, and text drawn with FreeType.
// No header here includes FreeType.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace art {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Colour from 0xRRGGBB, with an optional alpha.
constexpr Color Rgb(std::uint32_t rgb, std::uint8_t a = 255) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), a};
}
Color Mix(Color a, Color b, float t);  // a at t = 0, b at t = 1

struct Box {
  float x0, y0, x1, y1;  // pixels, top-left origin
};

class Image {
 public:
  Image(int width, int height, Color fill = {0, 0, 0, 0});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Color At(int x, int y) const;
  // Draws `c` over the pixel with the given coverage (0 to 1), straight alpha.
  void Blend(int x, int y, Color c, float coverage);
  // Copies `src` with its top-left corner at (x, y); pixels outside are dropped.
  void Paste(const Image& src, int x, int y);
  const std::vector<std::uint8_t>& Rgba() const { return pixels_; }
  bool WritePng(const std::filesystem::path& file, std::string* error) const;

 private:
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// A shape: the signed distance of a point to its outline (negative inside).
using Shape = std::function<float(float x, float y)>;

Shape RoundRect(Box b, float radius);
Shape Circle(float cx, float cy, float r);
// An ellipse with radii (rx, ry) turned by `degrees` (clockwise on screen).
Shape Ellipse(float cx, float cy, float rx, float ry, float degrees = 0);
// A closed polygon through the points (x0, y0, x1, y1, ...).
Shape Polygon(std::vector<float> xy);
// A line from (x0, y0) to (x1, y1) with round ends, `width` wide.
Shape Line(float x0, float y0, float x1, float y1, float width);
// The outline of `s` as a band `width` wide, centred on it.
Shape Outline(Shape s, float width);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape a, Shape cut);
Shape Intersect(Shape a, Shape b);
// `s` moved by (dx, dy), or turned by `degrees` about (cx, cy).
Shape Moved(Shape s, float dx, float dy);
Shape Turned(Shape s, float cx, float cy, float degrees);

// Fills the part of `s` inside `area` (the whole image when empty).
void Fill(Image& img, const Shape& s, Color c, Box area = {0, 0, 0, 0});
// Fills `s` with colours from `paint(x, y)`.
void Paint(Image& img, const Shape& s, const std::function<Color(float x, float y)>& paint, Box area = {0, 0, 0, 0});

// A FreeType face. Text is UTF-8; sizes are pixel heights of the em square.
class Font {
 public:
  static std::unique_ptr<Font> Open(const std::filesystem::path& file, std::string* error);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  struct Ink {
    float x0, y0, x1, y1;  // bounds of the drawn pixels relative to the pen start on the baseline
    float advance;
  };
  // Glyphs are drawn `width` times their normal width (1 = as designed), for narrow labels.
  void SetWidth(float width);
  Ink Measure(std::string_view text, float size);
  // Draws the text so that the centre of its ink lies at (cx, cy); turned half a circle when
  // `upside_down` (the lower corner of a card).
  void DrawCentred(Image& img, std::string_view text, float size, float cx, float cy, Color c, bool upside_down = false);
  // Draws the text with the pen starting at (x, baseline).
  void Draw(Image& img, std::string_view text, float size, float x, float baseline, Color c);
  // The largest size up to `size` at which the text's ink fits `max_width`.
  float FitSize(std::string_view text, float size, float max_width);

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace art
