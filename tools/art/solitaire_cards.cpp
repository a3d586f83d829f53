// The 52 Solitaire card faces and the card back, 140x194 pixels.

#include <array>
#include <cmath>
#include <string>

#include "tools/art/art.h"

namespace art {

namespace {

// Draws a card from its suit and value, and writes the whole deck with its back. DrawSolitaireCard
// is the way in: value 0 gives the back, while other values get a body and corner marks, then one
// large pip, a pattern of pips or a court figure. Suit and value index the tables here directly
// and unchecked, so suit must be 0 to 3 and value 0 to 13. The bold font's width is shared state
// that Corners changes and puts back.
constexpr int W = SolitaireCard::kWidth, H = SolitaireCard::kHeight;
// The order fixes the suit numbers: kSuitGlyphs, IsRed and the callers' suit numbers depend on it.
// These words also become folder and file names.
constexpr std::array<const char*, 4> kSuits = {"clubs", "diamonds", "hearts", "spades"};
constexpr std::array<const char*, 4> kSuitGlyphs = {"\u2663", "\u2666", "\u2665", "\u2660"};
// The empty entry 0 lets a value index the table without subtracting one.
constexpr std::array<const char*, 14> kValues = {"",     "Ace",  "Two", "Three", "Four", "Five",  "Six",
                                                 "Seven", "Eight", "Nine", "Ten",   "Jack", "Queen", "King"};
constexpr std::array<const char*, 14> kRanks = {"", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

constexpr Color kRed = Rgb(0xC8202E), kBlack = Rgb(0x1B1D24), kPaper = Rgb(0xFDFCF8), kEdge = Rgb(0xA9AAAE);
constexpr Color kGold = Rgb(0xC99A2E);

bool IsRed(int suit) { return suit == 1 || suit == 2; }

void Body(Image& img) {
  auto body = RoundRect({0.75f, 0.75f, W - 0.75f, H - 0.75f}, 10);
  Fill(img, body, kPaper);
  Fill(img, Outline(body, 1.5f), kEdge);
}

// A pip centred at (x, y); pips of the lower half are turned, as on printed cards.
void Pip(Fonts& f, Image& img, int suit, float x, float y, float size) {
  // The extra pixel keeps the middle row upright: it lies at y 97, exactly H / 2, and turning
  // starts above 98.
  f.regular->DrawCentred(img, kSuitGlyphs[suit], size, x, y, IsRed(suit) ? kRed : kBlack, y > H / 2.0f + 1);
}

// Pip places per value, as (column, row) with columns 0..2 (left, centre, right) and rows in
// eighths of the pip area's height.
struct Place {
  int col;
  // Fractional, because the nine and ten place pips at thirds of the height.
  float row;
};
// Each list from 1 on holds as many places as its value. The table ends at 10, so court values
// must not be passed.
const std::vector<Place>& Pips(int value) {
  static const std::array<std::vector<Place>, 11> table = {{
      {},
      {{1, 4}},
      {{1, 0}, {1, 8}},
      {{1, 0}, {1, 4}, {1, 8}},
      {{0, 0}, {2, 0}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {1, 4}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {0, 4}, {2, 4}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {1, 2}, {0, 4}, {2, 4}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {1, 2}, {0, 4}, {2, 4}, {1, 6}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {0, 8 / 3.0f}, {2, 8 / 3.0f}, {1, 4}, {0, 16 / 3.0f}, {2, 16 / 3.0f}, {0, 8}, {2, 8}},
      {{0, 0}, {2, 0}, {1, 4 / 3.0f}, {0, 8 / 3.0f}, {2, 8 / 3.0f}, {0, 16 / 3.0f}, {2, 16 / 3.0f}, {1, 20 / 3.0f}, {0, 8},
       {2, 8}},
  }};
  return table[value];
}

void Corners(Fonts& f, Image& img, int suit, int value) {
  Color ink = IsRed(suit) ? kRed : kBlack;
  // "10" is drawn narrower, so that it stands as tall as the other ranks.
  f.bold->SetWidth(value == 10 ? 0.62f : 1.0f);
  // Must follow SetWidth, so that the size is fitted to the narrowed "10".
  float rank_size = f.bold->FitSize(kRanks[value], 29, 26);
  f.bold->DrawCentred(img, kRanks[value], rank_size, 17, 21, ink);
  // The opposite corner is the first one turned about the card's centre: (17, 21) becomes (123,
  // 173).
  f.bold->DrawCentred(img, kRanks[value], rank_size, W - 17, H - 21, ink, true);
  // Later text uses the same font object and would come out narrow after a ten without this reset.
  f.bold->SetWidth(1.0f);
  f.regular->DrawCentred(img, kSuitGlyphs[suit], 21, 17, 44, ink);
  f.regular->DrawCentred(img, kSuitGlyphs[suit], 21, W - 17, H - 44, ink, true);
}

// The upper half of a court figure, drawn into a picture `w` x `h`; the card shows it twice.
Image CourtHalf(Fonts& f, int suit, int value, int w, int h) {
  // Heights are measured up from the lower edge, because that is where the two halves meet on the
  // card.
  Image half(w, h);
  Color robe = IsRed(suit) ? kRed : Rgb(0x27406E);
  Color trim = IsRed(suit) ? Rgb(0x27406E) : kRed;
  float cx = w / 2.0f;
  // Shoulders and robe, cut at the half's lower edge.
  auto robe_shape = Polygon({cx - 30, static_cast<float>(h) + 2, cx - 26, h - 22.0f, cx - 10, h - 32.0f, cx + 10,
                             h - 32.0f, cx + 26, h - 22.0f, cx + 30, static_cast<float>(h) + 2});
  // The robe runs 2 pixels past the lower edge, so its own border does not show at the seam.
  Fill(half, robe_shape, robe);
  Fill(half, Polygon({cx - 8, h - 32.0f, cx + 8, h - 32.0f, cx, h - 12.0f}), Rgb(0xF4E9D0));
  Fill(half, Line(cx - 26, h - 21.0f, cx - 9, h - 31.0f, 3), trim);
  Fill(half, Line(cx + 26, h - 21.0f, cx + 9, h - 31.0f, 3), trim);
  f.regular->DrawCentred(half, kSuitGlyphs[suit], 13, cx + 17, h - 12.0f, Rgb(0xFFFFFF));
  // Head.
  float hy = h - 48.0f;
  Fill(half, Ellipse(cx, hy, 12, 14), Rgb(0xF3D2B3));
  Fill(half, Circle(cx - 4.5f, hy - 1, 1.6f), kBlack);
  Fill(half, Circle(cx + 4.5f, hy - 1, 1.6f), kBlack);
  // The added function is negative below hy + 5, so just the bottom arc of the circle remains, as
  // a smile.
  Fill(half, Intersect(Outline(Circle(cx, hy + 2, 6), 1.5f), [hy](float, float y) { return hy + 5 - y; }), Rgb(0x9A3B2E));
  if (value == 13) {  // the king: a beard and a three-pointed crown
    // Cut off above hy + 6 and painted after the face, leaving the eyes free.
    Fill(half, Intersect(Ellipse(cx, hy + 8, 12, 10), [hy](float, float y) { return hy + 6 - y; }), Rgb(0x8A5A2B));
    Fill(half, Polygon({cx - 13, hy - 10, cx - 14, hy - 26, cx - 6, hy - 17, cx, hy - 29, cx + 6, hy - 17, cx + 14,
                        hy - 26, cx + 13, hy - 10}),
         kGold);
    Fill(half, Circle(cx, hy - 15, 2.2f), kRed);
  } else if (value == 12) {  // the queen: long hair and a round tiara
    // Painted over the head, so the inner ellipse is removed to keep the face open.
    Fill(half, Subtract(Ellipse(cx, hy + 4, 17, 21), Ellipse(cx, hy + 3, 11, 14)), Rgb(0x5A3A22));
    Fill(half, Intersect(Ellipse(cx, hy - 12, 12, 8), [hy](float, float y) { return y - (hy - 10); }), kGold);
    Fill(half, Circle(cx, hy - 18, 2.6f), Rgb(0x2F7FD0));
  } else {  // the jack: a cap with a feather
    // Keeps the part above hy - 7; the gold band drawn next covers the cut edge.
    Fill(half, Intersect(Ellipse(cx, hy - 10, 15, 9), [hy](float, float y) { return y - (hy - 7); }), robe);
    Fill(half, Line(cx - 15, hy - 8, cx + 15, hy - 8, 3), kGold);
    Fill(half, Turned(Ellipse(cx + 14, hy - 20, 3, 11), cx + 14, hy - 20, 35), Rgb(0x3C9A5F));
  }
  return half;
}

void Court(Fonts& f, Image& img, int suit, int value) {
  Box frame{33, 24, W - 33.0f, H - 24.0f};
  auto box = RoundRect(frame, 6);
  Fill(img, box, IsRed(suit) ? Rgb(0xFBEDE6) : Rgb(0xEDF0F6));
  int fw = static_cast<int>(frame.x1 - frame.x0), fh = static_cast<int>(frame.y1 - frame.y0);
  // The frame is 74 x 146, so the half is 70 x 73, 2 pixels in from either side.
  Image half = CourtHalf(f, suit, value, fw - 4, fh / 2);
  Over(img, half, static_cast<int>(frame.x0) + 2, static_cast<int>(frame.y0));
  Image turned(half.Width(), half.Height());
  PasteTurned(turned, half, 0, 0);
  // Placed from the frame's bottom: 24 + 146 - 73 = 97, the card's middle, where the upper half
  // ends.
  Over(img, turned, static_cast<int>(frame.x0) + 2, static_cast<int>(frame.y0) + fh - half.Height());
  // Drawn after both halves to cover their joint.
  Fill(img, Line(frame.x0 + 4, H / 2.0f, frame.x1 - 4, H / 2.0f, 1.2f), kGold);
  Fill(img, Outline(box, 2), kGold);
  // The rank letter in the frame's corners, to tell the figures apart at a glance.
  Color ink = IsRed(suit) ? kRed : kBlack;
  f.bold->DrawCentred(img, kRanks[value], 14, frame.x0 + 9, frame.y0 + 11, ink);
  f.bold->DrawCentred(img, kRanks[value], 14, frame.x1 - 9, frame.y1 - 11, ink, true);
}

void Back(Image& img) {
  auto body = RoundRect({0.75f, 0.75f, W - 0.75f, H - 0.75f}, 10);
  Fill(img, body, kPaper);
  Fill(img, Outline(body, 1.5f), kEdge);
  auto inner = RoundRect({7, 7, W - 7.0f, H - 7.0f}, 6);
  Paint(img, inner, [](float x, float y) {
    // A diamond lattice: light lines along both diagonals over a deep blue.
    float u = std::fmod(x + y + 1000.0f, 14.0f), v = std::fmod(x - y + 1000.0f, 14.0f);
    // Distance to the nearest lattice line in either direction, from 0 to 7.
    float line = std::min(std::min(u, 14 - u), std::min(v, 14 - v));
    Color base = Mix(Rgb(0x1D4F91), Rgb(0x173E73), y / H);
    // The light colour fades out towards 1.2, giving soft edges: a distance of 0.7 mixes in half
    // of it.
    return line < 1.2f ? Mix(base, Rgb(0x5D8BCB), 1.2f - line) : base;
  });
  Fill(img, Outline(RoundRect({11, 11, W - 11.0f, H - 11.0f}, 4), 1.5f), Rgb(0xE8EEF8));
  float cx = W / 2.0f, cy = H / 2.0f;
  Fill(img, Ellipse(cx, cy, 30, 40), Rgb(0x173E73));
  Fill(img, Outline(Ellipse(cx, cy, 30, 40), 3), kGold);
  Fill(img, Polygon({cx, cy - 24, cx + 15, cy, cx, cy + 24, cx - 15, cy}), kGold);
  // A smaller diamond in the oval's blue leaves just a gold rim of the one before.
  Fill(img, Polygon({cx, cy - 14, cx + 8, cy, cx, cy + 14, cx - 8, cy}), Rgb(0x173E73));
}

}  // namespace

Image DrawSolitaireCard(Fonts& f, int suit, int value) {
  Image img(W, H);
  // Returns before the suit is used, so any suit gives the same back.
  if (value == 0) {
    Back(img);
    return img;
  }
  Body(img);
  Corners(f, img, suit, value);
  if (value == 1) {
    Pip(f, img, suit, W / 2.0f, H / 2.0f, suit == 3 ? 96.0f : 84.0f);
  } else if (value <= 10) {
    const float cols[3] = {48, W / 2.0f, W - 48.0f};
    const float top = 38, bottom = H - 38.0f;
    // Rows 0, 4 and 8 land at y 38, 97 and 156, so the five has its centre pip in the card's
    // middle.
    for (const auto& p : Pips(value)) Pip(f, img, suit, cols[p.col], top + (bottom - top) * p.row / 8, 30);
  } else {
    Court(f, img, suit, value);
  }
  return img;
}

void MakeSolitaireCards(Fonts& fonts, const Output& out, Writer& w) {
  auto dir = out.resources / "Cards";
  for (int suit = 0; suit < 4; ++suit) {
    // Starts at 1 because 0 is the back, which is written once after the loops.
    for (int value = 1; value <= 13; ++value) {
      std::string name = std::string(kSuits[suit]) + "_" + kValues[value];
      // The suit appears twice in the path, as in clubs/clubs_Ace.png.
      w.Png(DrawSolitaireCard(fonts, suit, value), dir / kSuits[suit] / (name + ".png"));
    }
  }
  w.Png(DrawSolitaireCard(fonts, 0, 0), dir / "covers" / "cardBack0.png");
}

}  // namespace art
