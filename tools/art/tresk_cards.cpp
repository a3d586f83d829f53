// The Tresk card pictures, 160x240 pixels. The number pictures leave the digits to the card's
// three labels: top-left corner, centre (in the card's colour, on the white oval) and bottom-right
// corner (docs/art.md gives the places).

#include <array>
#include <cmath>
#include <string>

#include "tools/art/art.h"

namespace art {

namespace {

constexpr int W = 160, H = 240;
constexpr float kCx = W / 2.0f, kCy = H / 2.0f;
// Corner label centres (the bottom-right one is turned half a circle).
constexpr float kCornerX = 30, kCornerY = 36;

// The card colours by colour number 1 to 4: red, yellow, green, blue.
constexpr std::array<Color, 5> kColours = {Rgb(0xFFFFFF), Rgb(0xDA4241), Rgb(0xF2D84D), Rgb(0x4FAE95), Rgb(0x3C88C6)};
constexpr Color kWhite = Rgb(0xFFFFFF), kInk = Rgb(0x1A1A1E);

Color Darker(Color c, float t) { return Mix(c, kInk, t); }

Shape Oval() { return Ellipse(kCx, kCy, 54, 92, 28); }

// White rim, coloured field, white oval.
Image Base(Color field, Color oval) {
  Image img(W, H);
  auto outer = RoundRect({0.75f, 0.75f, W - 0.75f, H - 0.75f}, 14);
  Fill(img, outer, kWhite);
  Fill(img, Outline(outer, 1.5f), Rgb(0xC4C4C8));
  auto field_shape = RoundRect({8, 8, W - 8.0f, H - 8.0f}, 10);
  Paint(img, field_shape, [field](float, float y) { return Mix(field, Darker(field, 0.25f), y / H); });
  Fill(img, Oval(), oval);
  return img;
}

// Draws `symbol(img, cx, cy, scale, colour)` in the middle and small in both corners.
template <class Symbol>
void Symbols(Image& img, Color centre, Color corners, Symbol symbol) {
  symbol(img, kCx, kCy, 1.0f, centre, false);
  symbol(img, kCornerX, kCornerY, 0.38f, corners, false);
  symbol(img, W - kCornerX, H - kCornerY, 0.38f, corners, true);
}

void SkipSymbol(Image& img, float cx, float cy, float s, Color c, bool) {
  Fill(img, Outline(Circle(cx, cy, 34 * s), 12 * s), c);
  Fill(img, Line(cx - 22 * s, cy + 22 * s, cx + 22 * s, cy - 22 * s, 12 * s), c);
}

// An arrow from (x0, y0) to its tip at (x1, y1).
void Arrow(Image& img, float x0, float y0, float x1, float y1, float width, Color c) {
  float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  float ux = dx / len, uy = dy / len, px = -uy, py = ux;
  float head = width * 1.9f, back = width * 1.7f;
  float bx = x1 - ux * back, by = y1 - uy * back;
  Fill(img, Line(x0, y0, bx, by, width), c);
  Fill(img, Polygon({x1, y1, bx + px * head, by + py * head, bx - px * head, by - py * head}), c);
}

void ReverseSymbol(Image& img, float cx, float cy, float s, Color c, bool) {
  // Two arrows side by side along the oval's long axis, pointing opposite ways.
  float ux = 0.47f, uy = -0.88f, px = 0.88f, py = 0.47f;
  float half = 27 * s, off = 11 * s;
  Arrow(img, cx - ux * half - px * off, cy - uy * half - py * off, cx + ux * half - px * off, cy + uy * half - py * off, 9 * s, c);
  Arrow(img, cx + ux * half + px * off, cy + uy * half + py * off, cx - ux * half + px * off, cy - uy * half + py * off, 9 * s, c);
}

// A small card of colour `c` turned by `degrees`, centred at (cx, cy).
void MiniCard(Image& img, float cx, float cy, float s, Color c, float degrees) {
  auto card = Turned(RoundRect({cx - 15 * s, cy - 22 * s, cx + 15 * s, cy + 22 * s}, 4 * s), cx, cy, degrees);
  Fill(img, card, kWhite);
  Fill(img, Turned(RoundRect({cx - 12 * s, cy - 19 * s, cx + 12 * s, cy + 19 * s}, 3 * s), cx, cy, degrees), c);
  Fill(img, Outline(card, 1.2f), Darker(c, 0.5f));
}

void DrawTwoSymbol(Image& img, float cx, float cy, float s, Color c, bool) {
  MiniCard(img, cx - 9 * s, cy + 8 * s, 1.15f * s, c, -12);
  MiniCard(img, cx + 9 * s, cy - 8 * s, 1.15f * s, c, -12);
}

void Quarters(Image& img, Shape oval, float cx, float cy) {
  // The oval in four colours: red top-left, blue top-right, yellow bottom-left, green bottom-right.
  Paint(img, oval, [cx, cy](float x, float y) {
    bool right = x >= cx, low = y >= cy;
    return low ? (right ? kColours[3] : kColours[2]) : (right ? kColours[4] : kColours[1]);
  });
}

Image Wild() {
  Image img = Base(kInk, kWhite);
  Quarters(img, Ellipse(kCx, kCy, 48, 86, 28), kCx, kCy);
  for (int k = 0; k < 2; ++k) {
    float cx = k ? W - kCornerX : kCornerX, cy = k ? H - kCornerY : kCornerY;
    Fill(img, Ellipse(cx, cy, 14, 20, 28), kWhite);
    Quarters(img, Ellipse(cx, cy, 11.5f, 17.5f, 28), cx, cy);
  }
  return img;
}

Image DrawFour(Fonts& f) {
  Image img = Base(kInk, kWhite);
  MiniCard(img, kCx - 18, kCy + 14, 1.2f, kColours[4], -10);
  MiniCard(img, kCx - 6, kCy - 14, 1.2f, kColours[3], -10);
  MiniCard(img, kCx + 6, kCy + 22, 1.2f, kColours[1], -10);
  MiniCard(img, kCx + 18, kCy - 6, 1.2f, kColours[2], -10);
  f.bold->DrawCentred(img, "+4", 30, kCornerX + 4, kCornerY, kWhite);
  f.bold->DrawCentred(img, "+4", 30, W - kCornerX - 4, H - kCornerY, kWhite, true);
  return img;
}

Image Back(Fonts& f) {
  Image img = Base(kInk, kColours[1]);
  Fill(img, Outline(Oval(), 3), Darker(kColours[1], 0.35f));
  float size = f.bold->FitSize("TRESK", 40, 118);
  f.bold->DrawCentred(img, "TRESK", size, kCx + 2, kCy + 3, Darker(kColours[1], 0.6f));
  f.bold->DrawCentred(img, "TRESK", size, kCx, kCy, kColours[2]);
  return img;
}

Image Number(int colour, bool underline) {
  Image img = Base(kColours[colour], kWhite);
  if (underline) {
    // Under the digits that the labels draw: the centre one in colour, the corner ones in white.
    Fill(img, Line(kCx - 20, kCy + 44, kCx + 20, kCy + 44, 6), kColours[colour]);
    Fill(img, Line(kCornerX - 9, kCornerY + 20, kCornerX + 9, kCornerY + 20, 3.5f), kWhite);
    Fill(img, Line(W - kCornerX - 9, H - kCornerY - 20, W - kCornerX + 9, H - kCornerY - 20, 3.5f), kWhite);
  }
  return img;
}

}  // namespace

void MakeTreskCards(Fonts& fonts, const Output& out, Writer& w) {
  auto dir = out.resources / "Cards";
  w.Png(Back(fonts), dir / "BlankCard.png");
  w.Png(Wild(), dir / "Wild.png");
  w.Png(DrawFour(fonts), dir / "DrawFour.png");
  for (int colour = 1; colour <= 4; ++colour) {
    std::string n = std::to_string(colour);
    Color c = kColours[colour];
    w.Png(Number(colour, false), dir / ("Number_" + n + ".png"));
    w.Png(Number(colour, true), dir / ("Number_" + n + "_Underline.png"));
    Image skip = Base(c, kWhite);
    Symbols(skip, c, kWhite, SkipSymbol);
    w.Png(skip, dir / ("Skip_" + n + ".png"));
    Image reverse = Base(c, kWhite);
    Symbols(reverse, c, kWhite, ReverseSymbol);
    w.Png(reverse, dir / ("Reverse_" + n + ".png"));
    Image draw_two = Base(c, kWhite);
    DrawTwoSymbol(draw_two, kCx, kCy, 1.0f, c, false);
    w.Png(draw_two, dir / ("DrawTwo_" + n + ".png"));
  }
}

}  // namespace art
