/*
 * Implements the drawing layer: an RGBA pixel buffer, shapes as functions that return a signed
 * distance, and text turned into coverage masks by FreeType. Shapes are built by wrapping one
 * function in another, and nothing is drawn until Paint evaluates the result at pixel centres.
 * Paint turns distance into coverage, Font turns glyphs into coverage, and both end in
 * Image::Blend, which does the alpha arithmetic and drops pixels outside the picture. Each Font
 * owns its FreeType library and face, and the size and width set on that face affect the glyphs
 * loaded afterwards.
 */
#include "tools/art/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <numbers>

#include <stb_image_write.h>

namespace art {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The first byte tells how many bytes follow. E2 99 A0 has two: E2 gives 2, then 0x99 and 0xA0 add
// six bits each, making U+2660. A bad first byte or a sequence cut off by the end of the text
// becomes one '?' and decoding resumes at the next byte.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(U'?');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

// Mixes alpha as well as colour. t must lie within 0 to 1, since the result is not clamped before
// it is narrowed to a byte.
Color Mix(Color a, Color b, float t) {
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Image::Image(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4) {
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

Color Image::At(int x, int y) const {
  // Outside reads as transparent, so callers may sample past the edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float sa = Clamp01(coverage) * c.a / 255.0f;
  // Also guarantees that oa is above 0 for the division below.
  if (sa <= 0) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  float da = p[3] / 255.0f;
  // Source over destination with straight alpha: channels are weighted by alpha, added, then
  // divided by the new alpha. Black at coverage 0.5 over opaque white gives 128 with alpha 255;
  // over a clear pixel the source colour stays unchanged.
  float oa = sa + da * (1 - sa);
  auto ch = [&](std::uint8_t s, std::uint8_t d) {
    return static_cast<std::uint8_t>(std::lround((s * sa + d * da * (1 - sa)) / oa));
  };
  p[0] = ch(c.r, p[0]);
  p[1] = ch(c.g, p[1]);
  p[2] = ch(c.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

void Image::Paste(const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height_; ++sy) {
    for (int sx = 0; sx < src.width_; ++sx) {
      int dx = x + sx, dy = y + sy;
      if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) continue;
      // Copies all four bytes, alpha included, so a clear source pixel erases what was there. Use
      // Blend to keep it.
      std::copy_n(&src.pixels_[(static_cast<std::size_t>(sy) * src.width_ + sx) * 4], 4,
                  &pixels_[(static_cast<std::size_t>(dy) * width_ + dx) * 4]);
    }
  }
}

bool Image::WritePng(const std::filesystem::path& file, std::string* error) const {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.string().c_str(), width_, height_, 4, pixels_.data(), width_ * 4)) {
    if (error) *error = "cannot write " + file.string() + ": check that the folder is writable";
    return false;
  }
  return true;
}

Shape RoundRect(Box b, float radius) {
  float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  // Half sizes of the inner box left after taking the radius off each side; the distance to that
  // box minus radius rounds the corners. For {0, 0, 100, 40} with radius 10, hx is 40 and hy 10:
  // (100, 20) gives 10 - 10 = 0, on the edge, and the centre gives -20. The radius must not exceed
  // half the shorter side.
  float hx = (b.x1 - b.x0) / 2 - radius, hy = (b.y1 - b.y0) / 2 - radius;
  return [=](float x, float y) {
    float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Shape Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape Ellipse(float cx, float cy, float rx, float ry, float degrees) {
  float a = degrees * std::numbers::pi_v<float> / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  return [=](float x, float y) {
    float dx = x - cx, dy = y - cy;
    // Turns the point back by the angle, so the rest can treat the ellipse as upright.
    float u = dx * c + dy * s, v = -dx * s + dy * c;
    float k = std::hypot(u / rx, v / ry);
    // At the centre the ray has no direction and the division below would be 0 / 0; the nearest
    // edge is the smaller radius away.
    if (k == 0) return -std::min(rx, ry);
    // Distance along the ray scaled by the local radius: exact on the axes, close elsewhere.
    float r = std::hypot(u, v) / k;
    return (k - 1) * r;
  };
}

// Takes the distance to the nearest edge and finds the sign by counting how many edges a ray to
// the right crosses: odd means inside. The direction in which the points run does not matter, but
// neighbouring points must differ, as the edge length is a divisor.
Shape Polygon(std::vector<float> xy) {
  return [p = std::move(xy)](float x, float y) {
    std::size_t n = p.size() / 2;
    float best = 1e9f;
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is included.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
      float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
      // The first test holds only when the edge's ends lie on different sides of y, so ey is not 0
      // in the division.
      if ((yi > y) != (yj > y) && x < xi + (y - yi) * ex / ey) inside = !inside;
    }
    return inside ? -best : best;
  };
}

Shape Line(float x0, float y0, float x1, float y1, float width) {
  return [=](float x, float y) {
    float ex = x1 - x0, ey = y1 - y0, wx = x - x0, wy = y - y0;
    float len2 = ex * ex + ey * ey;
    // A line of no length becomes a dot of diameter width.
    float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(wx - ex * t, wy - ey * t) - width / 2;
  };
}

Shape Outline(Shape s, float width) {
  return [=](float x, float y) { return std::abs(s(x, y)) - width / 2; };
}
// The smaller distance wins in a union and the larger in an intersection; negating a distance
// swaps inside and outside, which is how Subtract cuts. Signs stay right, but the values need not
// be exact distances away from the edges.
Shape Union(Shape a, Shape b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Shape Subtract(Shape a, Shape cut) {
  return [=](float x, float y) { return std::max(a(x, y), -cut(x, y)); };
}
Shape Intersect(Shape a, Shape b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
// Moves the sample point the opposite way, which shifts the shape by (dx, dy).
Shape Moved(Shape s, float dx, float dy) {
  return [=](float x, float y) { return s(x - dx, y - dy); };
}
Shape Turned(Shape s, float cx, float cy, float degrees) {
  // Negated because the sample point is turned back, not the shape. At 90 degrees about (0, 0),
  // the point (0, 10) looks up (10, 0), so what was on the right appears below.
  float a = -degrees * std::numbers::pi_v<float> / 180.0f;
  float c = std::cos(a), sn = std::sin(a);
  return [=](float x, float y) {
    float dx = x - cx, dy = y - cy;
    return s(cx + dx * c - dy * sn, cy + dx * sn + dy * c);
  };
}

// Visits each pixel of area and calls the shape for it, so a tight area saves time. Its bounds are
// rounded outward to whole pixels and cut the shape there without smoothing.
void Paint(Image& img, const Shape& s, const std::function<Color(float x, float y)>& paint, Box area) {
  if (area.x1 <= area.x0 || area.y1 <= area.y0) area = {0, 0, static_cast<float>(img.Width()), static_cast<float>(img.Height())};
  int x0 = std::max(0, static_cast<int>(std::floor(area.x0)));
  int y0 = std::max(0, static_cast<int>(std::floor(area.y0)));
  int x1 = std::min(img.Width(), static_cast<int>(std::ceil(area.x1)));
  int y1 = std::min(img.Height(), static_cast<int>(std::ceil(area.y1)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // A distance of -0.5 or less gives full coverage, 0 gives half and 0.5 or more gives none,
      // so the soft edge is one pixel wide.
      float cover = Clamp01(0.5f - s(px, py));
      if (cover > 0) img.Blend(x, y, paint(px, py), cover);
    }
  }
}

void Fill(Image& img, const Shape& s, Color c, Box area) {
  Paint(img, s, [c](float, float) { return c; }, area);
}

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face belongs to the library and must go first. The checks cover an Open that failed before
  // both existed.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // The text's coverage, with the pen start at (pen_x, baseline) inside the mask.
  struct Mask {
    int w = 0, h = 0;
    float pen_x = 0, baseline = 0, advance = 0;
    std::vector<std::uint8_t> a;
  };
  // Places the glyphs along the pen first, then merges them into one mask just large enough for
  // their ink. Text without ink gives an empty mask that still carries its advance.
  Mask Render(std::string_view text, float size) {
    struct Glyph {
      int x, y, w, h;
      std::vector<std::uint8_t> a;
    };
    std::vector<Glyph> glyphs;
    // FreeType counts in 1/64 point, and at 72 dpi a point is a pixel: size 20 is passed as 1280.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    float pen = 0;
    for (char32_t cp : DecodeUtf8(text)) {
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      // The pen stays fractional and is rounded per glyph, so rounding errors do not add up.
      // bitmap_top counts upward from the baseline, hence the minus sign.
      Glyph g{static_cast<int>(std::lround(pen)) + face->glyph->bitmap_left, -face->glyph->bitmap_top,
              static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
      g.a.resize(static_cast<std::size_t>(g.w) * g.h);
      for (int r = 0; r < g.h; ++r) {
        // Copied because the next load reuses the glyph slot. Rows are pitch bytes apart, which
        // may be more than the width.
        for (int col = 0; col < g.w; ++col) g.a[static_cast<std::size_t>(r) * g.w + col] = bm.buffer[r * bm.pitch + col];
      }
      glyphs.push_back(std::move(g));
      pen += face->glyph->advance.x / 64.0f;
    }
    Mask m;
    m.advance = pen;
    int minx = 1 << 30, miny = 1 << 30, maxx = -(1 << 30), maxy = -(1 << 30);
    for (const auto& g : glyphs) {
      // Blank glyphs such as spaces move the pen but must not widen the bounds.
      if (g.w == 0 || g.h == 0) continue;
      minx = std::min(minx, g.x);
      miny = std::min(miny, g.y);
      maxx = std::max(maxx, g.x + g.w);
      maxy = std::max(maxy, g.y + g.h);
    }
    if (maxx <= minx) return m;
    m.w = maxx - minx;
    m.h = maxy - miny;
    m.pen_x = static_cast<float>(-minx);
    m.baseline = static_cast<float>(-miny);
    m.a.assign(static_cast<std::size_t>(m.w) * m.h, 0);
    for (const auto& g : glyphs) {
      for (int r = 0; r < g.h; ++r) {
        for (int col = 0; col < g.w; ++col) {
          auto& dst = m.a[static_cast<std::size_t>(g.y - miny + r) * m.w + (g.x - minx + col)];
          // Where glyphs overlap, the stronger coverage wins; a sum could overflow the byte.
          dst = std::max(dst, g.a[static_cast<std::size_t>(r) * g.w + col]);
        }
      }
    }
    return m;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Font::~Font() = default;

std::unique_ptr<Font> Font::Open(const std::filesystem::path& file, std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    if (error) *error = "FreeType cannot start";
    return nullptr;
  }
  if (FT_New_Face(impl->library, file.string().c_str(), 0, &impl->face) != 0) {
    if (error) *error = "cannot open the font " + file.string() + ": install fonts-dejavu-core or pass --fonts <folder>";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

void Font::SetWidth(float width) {
  // Scales x only, in 16.16 fixed point: 0.8 becomes 52429. It stays in force for all later
  // measuring and drawing with this font until set again.
  FT_Matrix m{static_cast<FT_Fixed>(std::lround(width * 0x10000)), 0, 0, 0x10000};
  FT_Set_Transform(impl_->face, &m, nullptr);
}

Font::Ink Font::Measure(std::string_view text, float size) {
  auto m = impl_->Render(text, size);
  // Shifts the mask's bounds so that the pen start is the origin; y grows downward, so ink above
  // the baseline has a negative y0.
  return {-m.pen_x, -m.baseline, m.w - m.pen_x, m.h - m.baseline, m.advance};
}

float Font::FitSize(std::string_view text, float size, float max_width) {
  // Shrinks by 5% a step, as in 20, 19, 18.05, and renders the text each time. It gives up once
  // size is 4 or less, so very long text may still be wider than max_width.
  while (size > 4) {
    auto ink = Measure(text, size);
    if (ink.x1 - ink.x0 <= max_width) break;
    size *= 0.95f;
  }
  return size;
}

void Font::DrawCentred(Image& img, std::string_view text, float size, float cx, float cy, Color c, bool upside_down) {
  auto m = impl_->Render(text, size);
  // Centres the box of the ink, not the advance, so side bearings do not push a symbol off centre.
  int left = static_cast<int>(std::lround(cx - m.w / 2.0f));
  int top = static_cast<int>(std::lround(cy - m.h / 2.0f));
  for (int r = 0; r < m.h; ++r) {
    for (int col = 0; col < m.w; ++col) {
      // Reading the mask from its opposite corner turns the text within the same box, so the
      // centre does not move.
      int sr = upside_down ? m.h - 1 - r : r, sc = upside_down ? m.w - 1 - col : col;
      std::uint8_t a = m.a[static_cast<std::size_t>(sr) * m.w + sc];
      if (a) img.Blend(left + col, top + r, c, a / 255.0f);
    }
  }
}

void Font::Draw(Image& img, std::string_view text, float size, float x, float baseline, Color c) {
  auto m = impl_->Render(text, size);
  // The pen start lies pen_x into the mask, so the mask begins that far left of x: with x = 10 and
  // pen_x = 2, drawing starts at column 8.
  int left = static_cast<int>(std::lround(x - m.pen_x));
  int top = static_cast<int>(std::lround(baseline - m.baseline));
  for (int r = 0; r < m.h; ++r) {
    for (int col = 0; col < m.w; ++col) {
      std::uint8_t a = m.a[static_cast<std::size_t>(r) * m.w + col];
      if (a) img.Blend(left + col, top + r, c, a / 255.0f);
    }
  }
}

}  // namespace art
