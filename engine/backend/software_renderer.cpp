#include "engine/backend/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/assets/asset.h"
#include "engine/core/log.h"
#include "engine/ui/text/font.h"

#include <stb/stb_image_write.h>

namespace engine {

RgbaImage::RgbaImage(int w, int h, Color32 fill) : width(std::max(0, w)), height(std::max(0, h)) {
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r;
    pixels[i + 1] = fill.g;
    pixels[i + 2] = fill.b;
    pixels[i + 3] = fill.a;
  }
}

Color32 RgbaImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u];
  return {p[0], p[1], p[2], p[3]};
}

void RgbaImage::Set(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

namespace {

// a * b / 255, rounded.
inline int Mul255(int a, int b) { return (a * b + 127) / 255; }

// Straight alpha "over": colour = src * a + dst * (1 - a); alpha = a + dst_a * (1 - a).
inline void Blend(std::uint8_t* dst, int r, int g, int b, int a) {
  if (a <= 0) return;
  int inv = 255 - a;
  dst[0] = static_cast<std::uint8_t>((r * a + dst[0] * inv + 127) / 255);
  dst[1] = static_cast<std::uint8_t>((g * a + dst[1] * inv + 127) / 255);
  dst[2] = static_cast<std::uint8_t>((b * a + dst[2] * inv + 127) / 255);
  dst[3] = static_cast<std::uint8_t>(a + Mul255(dst[3], inv));
}

// The pixels a draw may touch: the screen, narrowed by the clip rectangle. A pixel is inside a
// rectangle when its centre is: x + 0.5 in [x min, x max).
struct PixelBox {
  int x0, y0, x1, y1;  // screen pixels, y up, [x0, x1) x [y0, y1)
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelBox ScreenBox(const ui::ClipRect& clip, int width, int height) {
  PixelBox box{0, 0, width, height};
  if (clip.enabled) {
    auto lo = [](float v) { return static_cast<int>(std::ceil(v - 0.5f)); };
    box.x0 = std::max(box.x0, lo(clip.rect.x));
    box.y0 = std::max(box.y0, lo(clip.rect.y));
    box.x1 = std::min(box.x1, lo(clip.rect.XMax()));
    box.y1 = std::min(box.y1, lo(clip.rect.YMax()));
  }
  return box;
}

struct Sampler {
  const std::uint8_t* pixels = nullptr;  // none: white
  int width = 0;
  int height = 0;
  // Nearest texel, coordinates clamped to the texture; v = 0 is the bottom row.
  void Sample(double u, double v, int out[4]) const {
    if (!pixels) {
      out[0] = out[1] = out[2] = out[3] = 255;
      return;
    }
    int tx = std::clamp(static_cast<int>(std::floor(u * width)), 0, width - 1);
    int ty = std::clamp(static_cast<int>(std::floor(v * height)), 0, height - 1);
    const std::uint8_t* p = pixels + (static_cast<std::size_t>(height - 1 - ty) * static_cast<std::size_t>(width) + static_cast<std::size_t>(tx)) * 4u;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = p[3];
  }
};

Sampler SamplerFor(const Texture2D* texture) {
  Sampler s;
  if (texture && texture->Width() > 0 && texture->Height() > 0 &&
      texture->Pixels().size() == static_cast<std::size_t>(texture->Width()) * static_cast<std::size_t>(texture->Height()) * 4u) {
    s.pixels = texture->Pixels().data();
    s.width = texture->Width();
    s.height = texture->Height();
  }
  return s;
}

// Whether a pixel centre exactly on the edge a -> b of a counter-clockwise triangle is inside: one
// of the two triangles sharing an edge takes it, never both.
bool TakesTies(const Vector2& a, const Vector2& b) {
  double dy = static_cast<double>(b.y) - a.y;
  double dx = static_cast<double>(b.x) - a.x;
  return dy < 0 || (dy == 0 && dx > 0);
}

void DrawTriangle(RgbaImage& img, const PixelBox& box, const Sampler& tex, const ui::DrawVertex* v0,
                  const ui::DrawVertex* v1, const ui::DrawVertex* v2) {
  auto edge = [](const Vector2& a, const Vector2& b, double px, double py) {
    return (static_cast<double>(b.x) - a.x) * (py - a.y) - (static_cast<double>(b.y) - a.y) * (px - a.x);
  };
  double area = edge(v0->position, v1->position, v2->position.x, v2->position.y);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  const Vector2 &p0 = v0->position, &p1 = v1->position, &p2 = v2->position;
  double minx = std::min({p0.x, p1.x, p2.x}), maxx = std::max({p0.x, p1.x, p2.x});
  double miny = std::min({p0.y, p1.y, p2.y}), maxy = std::max({p0.y, p1.y, p2.y});
  int x0 = std::max(box.x0, static_cast<int>(std::floor(minx - 0.5)));
  int x1 = std::min(box.x1, static_cast<int>(std::ceil(maxx + 0.5)));
  int y0 = std::max(box.y0, static_cast<int>(std::floor(miny - 0.5)));
  int y1 = std::min(box.y1, static_cast<int>(std::ceil(maxy + 0.5)));
  bool tie0 = TakesTies(p1, p2), tie1 = TakesTies(p2, p0), tie2 = TakesTies(p0, p1);
  for (int y = y0; y < y1; ++y) {
    double py = y + 0.5;
    int row = img.height - 1 - y;
    for (int x = x0; x < x1; ++x) {
      double px = x + 0.5;
      double w0 = edge(p1, p2, px, py), w1 = edge(p2, p0, px, py), w2 = edge(p0, p1, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !tie0) || (w1 == 0 && !tie1) || (w2 == 0 && !tie2)) continue;
      double b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
      double u = b0 * v0->uv.x + b1 * v1->uv.x + b2 * v2->uv.x;
      double v = b0 * v0->uv.y + b1 * v1->uv.y + b2 * v2->uv.y;
      int t[4];
      tex.Sample(u, v, t);
      auto lerp = [&](std::uint8_t c0, std::uint8_t c1, std::uint8_t c2) {
        return static_cast<int>(std::lround(b0 * c0 + b1 * c1 + b2 * c2));
      };
      int cr = lerp(v0->color.r, v1->color.r, v2->color.r);
      int cg = lerp(v0->color.g, v1->color.g, v2->color.g);
      int cb = lerp(v0->color.b, v1->color.b, v2->color.b);
      int ca = lerp(v0->color.a, v1->color.a, v2->color.a);
      std::uint8_t* dst = &img.pixels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4u];
      Blend(dst, Mul255(t[0], cr), Mul255(t[1], cg), Mul255(t[2], cb), Mul255(t[3], ca));
    }
  }
}

// Two triangles that make an axis-aligned rectangle with one colour and texture coordinates that
// follow the axes (what images and panels are): drawn row by row with the texels of each column
// and row found once. The same pixels as the two triangles: a pixel is drawn when its centre is in
// [x min, x max) x [y min, y max), and the shared diagonal is drawn once. False when the six
// vertices are not such a rectangle.
bool DrawQuad(RgbaImage& img, const PixelBox& box, const Sampler& tex, const ui::DrawVertex* v) {
  const Color32 c = v[0].color;
  float xa = v[0].position.x, xb = xa, ya = v[0].position.y, yb = ya;
  for (int k = 0; k < 6; ++k) {
    const ui::DrawVertex& p = v[k];
    if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) || !std::isfinite(p.uv.x) || !std::isfinite(p.uv.y)) {
      return false;
    }
    if (p.color.r != c.r || p.color.g != c.g || p.color.b != c.b || p.color.a != c.a) return false;
    xa = std::min(xa, p.position.x);
    xb = std::max(xb, p.position.x);
    ya = std::min(ya, p.position.y);
    yb = std::max(yb, p.position.y);
  }
  if (!(xa < xb) || !(ya < yb)) return false;
  // Corner index: bit 0 for x max, bit 1 for y max. Texture coordinates per corner must agree.
  float u[2] = {0, 0}, w[2] = {0, 0};
  bool u_set[2] = {false, false}, w_set[2] = {false, false};
  int seen[2] = {0, 0};  // the corners of each triangle, as bits
  for (int k = 0; k < 6; ++k) {
    const ui::DrawVertex& p = v[k];
    int cx = p.position.x == xb ? 1 : p.position.x == xa ? 0 : -1;
    int cy = p.position.y == yb ? 1 : p.position.y == ya ? 0 : -1;
    if (cx < 0 || cy < 0) return false;
    if (u_set[cx] && u[cx] != p.uv.x) return false;
    if (w_set[cy] && w[cy] != p.uv.y) return false;
    u[cx] = p.uv.x;
    w[cy] = p.uv.y;
    u_set[cx] = w_set[cy] = true;
    int bit = 1 << (cx + 2 * cy);
    if (seen[k / 3] & bit) return false;  // a corner twice: no area
    seen[k / 3] |= bit;
  }
  // Each triangle leaves out one corner; the two left out must be opposite (a shared diagonal).
  int miss0 = 15 & ~seen[0], miss1 = 15 & ~seen[1];
  if (!((miss0 == 1 && miss1 == 8) || (miss0 == 8 && miss1 == 1) || (miss0 == 2 && miss1 == 4) || (miss0 == 4 && miss1 == 2))) {
    return false;
  }
  auto lo = [](double e) { return static_cast<int>(std::clamp(std::ceil(e - 0.5), -1e9, 1e9)); };
  int x0 = std::max(box.x0, lo(xa)), x1 = std::min(box.x1, lo(xb));
  int y0 = std::max(box.y0, lo(ya)), y1 = std::min(box.y1, lo(yb));
  if (x0 >= x1 || y0 >= y1) return true;
  // Texel columns and rows at the pixel centres (white: no texture).
  static thread_local std::vector<int> columns;
  columns.resize(static_cast<std::size_t>(x1 - x0));
  if (tex.pixels) {
    for (int x = x0; x < x1; ++x) {
      double t = (x + 0.5 - xa) / (static_cast<double>(xb) - xa);
      double uu = u[0] + t * (static_cast<double>(u[1]) - u[0]);
      columns[static_cast<std::size_t>(x - x0)] = std::clamp(static_cast<int>(std::floor(uu * tex.width)), 0, tex.width - 1);
    }
  }
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* dst = &img.pixels[(static_cast<std::size_t>(img.height - 1 - y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x0)) * 4u];
    if (!tex.pixels) {
      for (int x = x0; x < x1; ++x, dst += 4) Blend(dst, c.r, c.g, c.b, c.a);
      continue;
    }
    double t = (y + 0.5 - ya) / (static_cast<double>(yb) - ya);
    double vv = w[0] + t * (static_cast<double>(w[1]) - w[0]);
    int ty = std::clamp(static_cast<int>(std::floor(vv * tex.height)), 0, tex.height - 1);
    const std::uint8_t* row = tex.pixels + static_cast<std::size_t>(tex.height - 1 - ty) * static_cast<std::size_t>(tex.width) * 4u;
    for (int x = x0; x < x1; ++x, dst += 4) {
      const std::uint8_t* p = row + static_cast<std::size_t>(columns[static_cast<std::size_t>(x - x0)]) * 4u;
      Blend(dst, Mul255(p[0], c.r), Mul255(p[1], c.g), Mul255(p[2], c.b), Mul255(p[3], c.a));
    }
  }
  return true;
}

void DrawGlyphs(RgbaImage& img, const PixelBox& box, const ui::Font& font, const ui::DrawGlyph* glyphs, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const ui::DrawGlyph& g = glyphs[i];
    if (g.pixel_size <= 0 || !std::isfinite(g.pen.x) || !std::isfinite(g.pen.y)) continue;
    const ui::GlyphBitmap& bm = font.Glyph(g.code, g.pixel_size, g.style);
    if (bm.width <= 0 || bm.height <= 0) continue;
    // The pen snaps to the nearest pixel corner; bitmap row r covers screen row top - 1 - r.
    double left_d = std::floor(g.pen.x + 0.5) + bm.bearing_x;
    double top_d = std::floor(g.pen.y + 0.5) + bm.bearing_y;
    if (left_d > box.x1 || top_d < box.y0 || left_d + bm.width < box.x0 || top_d - bm.height > box.y1) continue;
    int left = static_cast<int>(left_d), top = static_cast<int>(top_d);
    for (int r = 0; r < bm.height; ++r) {
      int y = top - 1 - r;
      if (y < box.y0 || y >= box.y1) continue;
      int row = img.height - 1 - y;
      for (int c = 0; c < bm.width; ++c) {
        int x = left + c;
        if (x < box.x0 || x >= box.x1) continue;
        int coverage = bm.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(bm.width) + static_cast<std::size_t>(c)];
        if (coverage == 0) continue;
        std::uint8_t* dst = &img.pixels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4u];
        Blend(dst, g.color.r, g.color.g, g.color.b, Mul255(coverage, g.color.a));
      }
    }
  }
}

}  // namespace

RgbaImage RenderDrawList(const ui::DrawList& list, int width, int height, Color32 background) {
  RgbaImage img(width, height, background);
  if (img.width == 0 || img.height == 0) return img;
  for (const ui::DrawCommand& cmd : list.commands) {
    PixelBox box = ScreenBox(cmd.clip, img.width, img.height);
    if (box.Empty()) continue;
    if (cmd.kind == ui::DrawCommand::Kind::Triangles) {
      // Commands that reach past the list are cut to what it holds.
      std::size_t first = cmd.first, end = std::min<std::size_t>(list.vertices.size(), std::size_t{cmd.first} + cmd.count);
      Sampler tex = SamplerFor(cmd.texture);
      for (std::size_t i = first; i + 3 <= end;) {
        if (i + 6 <= end && DrawQuad(img, box, tex, &list.vertices[i])) {
          i += 6;
          continue;
        }
        DrawTriangle(img, box, tex, &list.vertices[i], &list.vertices[i + 1], &list.vertices[i + 2]);
        i += 3;
      }
    } else {
      const ui::Font* font = cmd.font ? cmd.font : ui::Font::Default();
      if (!font) continue;
      std::size_t first = std::min<std::size_t>(cmd.first, list.glyphs.size());
      std::size_t end = std::min<std::size_t>(list.glyphs.size(), std::size_t{cmd.first} + cmd.count);
      if (end > first) DrawGlyphs(img, box, *font, list.glyphs.data() + first, end - first);
    }
  }
  return img;
}

bool WritePng(const RgbaImage& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) {
    Log::ErrorF("Screenshot: nothing to write to '{0}': the image is empty (is the screen size set?).", path);
    return false;
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
    Log::ErrorF("Screenshot: cannot write the PNG file '{0}'; check that its folder exists and is writable.", path);
    return false;
  }
  return true;
}

bool WriteScreenshot(const ui::DrawList& list, int width, int height, const std::string& path) {
  return WritePng(RenderDrawList(list, width, height), path);
}

}  // namespace engine
