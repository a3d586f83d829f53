// Plain pictures for the Solitaire board and its pop-ups: empty-pile marks, a panel, buttons,
// slider and toggle parts, white icons (for the UI to tint) and the win trophy, under "UI/"; and
// the coin of Tresk's gold box.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/art.h"

namespace art {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite = Rgb(0xFFFFFF), kGold = Rgb(0xF2C14E), kGoldDark = Rgb(0xB7862A);

// Returns ten corners as flat x, y pairs, the form Polygon takes. The walk starts at -90 degrees,
// which is straight up because y grows downwards, and goes 36 degrees a step, with even k on the
// outer radius and odd k on the inner. StarPoints(110, 82, 26, 11) therefore begins at (110, 56).
std::vector<float> StarPoints(float cx, float cy, float outer, float inner) {
  std::vector<float> p;
  for (int k = 0; k < 10; ++k) {
    float a = -kPi / 2 + k * kPi / 5, r = k % 2 ? inner : outer;
    p.push_back(cx + r * std::cos(a));
    p.push_back(cy + r * std::sin(a));
  }
  return p;
}

// The mark of an empty pile, at the card's size.
Image Slot(Fonts& f, const char* mark, float mark_size) {
  constexpr int W = SolitaireCard::kWidth, H = SolitaireCard::kHeight;
  Image img(W, H);
  // The inset of 1.5 is half the outline's width of 3, which leaves room at the image border for a
  // stroke centred on the edge.
  auto box = RoundRect({1.5f, 1.5f, W - 1.5f, H - 1.5f}, 10);
  Fill(img, box, Rgb(0x000000, 40));
  Fill(img, Outline(box, 3), Rgb(0xFFFFFF, 120));
  if (mark) f.bold->DrawCentred(img, mark, mark_size, W / 2.0f, H / 2.0f, Rgb(0xFFFFFF, 90));
  return img;
}

Image Recycle() {
  constexpr int W = SolitaireCard::kWidth, H = SolitaireCard::kHeight;
  Image img(W, H);
  auto box = RoundRect({1.5f, 1.5f, W - 1.5f, H - 1.5f}, 10);
  Fill(img, box, Rgb(0x000000, 40));
  Fill(img, Outline(box, 3), Rgb(0xFFFFFF, 120));
  float cx = W / 2.0f, cy = H / 2.0f;
  Color c = Rgb(0xFFFFFF, 120);
  // A shape is a function that is negative inside. max(x - cx, y - cy) is negative only where x
  // and y both lie below the centre values, so the subtraction cuts the upper left quarter out of
  // the ring.
  Fill(img, Subtract(Outline(Circle(cx, cy, 30), 9), [cx, cy](float x, float y) { return std::max(x - cx, y - cy); }), c);
  // The arrowhead is centred on cx - 30, the ring's radius, so it sits on the cut end at the left
  // and points up into the gap. Its base lies 2 pixels below the cut to overlap the ring.
  Fill(img, Polygon({cx - 46, cy + 2, cx - 14, cy + 2, cx - 30, cy - 20}), c);
  return img;
}

Image Panel() {
  Image img(600, 420);
  auto shape = RoundRect({4, 4, 596, 416}, 28);
  // The shadow is the same shape moved down 4 pixels. Its lower edge lands on 420, exactly the
  // image height, so a larger shift would be clipped.
  Fill(img, Moved(shape, 0, 4), Rgb(0x000000, 60));
  Paint(img, shape, [](float, float y) { return Mix(Rgb(0xFFFDF7), Rgb(0xEFE8D8), y / 420); });
  // y - 84 is negative above row 84, so the intersection keeps the top strip as a header and still
  // follows the rounded corners. The outline comes afterwards to cover the strip's outer edge.
  Fill(img, Intersect(shape, [](float, float y) { return y - 84; }), Rgb(0x1F6B3D));
  Fill(img, Outline(shape, 4), kGoldDark);
  return img;
}

Image Button(Color top, Color bottom, Color edge) {
  Image img(240, 84);
  auto shape = RoundRect({3, 3, 237, 77}, 24);
  // The darker copy 4 pixels lower is the button's visible thickness. The face ends at 77 and the
  // copy at 81, inside the 84 pixel image.
  Fill(img, Moved(shape, 0, 4), Mix(edge, Rgb(0x000000), 0.3f));
  Paint(img, shape, [=](float, float y) { return Mix(top, bottom, y / 80); });
  // The highlight is cut with the face's shape, so it cannot spill over the rounded corners.
  Fill(img, Intersect(RoundRect({12, 8, 228, 36}, 14), shape), Rgb(0xFFFFFF, 45));
  Fill(img, Outline(shape, 2.5f), edge);
  return img;
}

Image Bar(Color c) {
  Image img(400, 24);
  // The bar is 22 pixels high and the corner radius is 11, so both ends are half circles.
  Fill(img, RoundRect({1, 1, 399, 23}, 11), c);
  return img;
}

Image Knob() {
  Image img(52, 52);
  Fill(img, Circle(26, 28, 23), Rgb(0x000000, 60));
  Paint(img, Circle(26, 25, 23), [](float, float y) { return Mix(Rgb(0xFFFFFF), Rgb(0xDADADA), y / 52); });
  Fill(img, Outline(Circle(26, 25, 23), 2), Rgb(0x9A9AA0));
  return img;
}

Image Toggle(bool on) {
  Image img(100, 56);
  auto track = RoundRect({2, 2, 98, 54}, 26);
  Fill(img, track, on ? Rgb(0x3FAE5A) : Rgb(0xA8A8B0));
  // The two knob positions mirror each other about the middle, x = 50. With radius 22 the knob
  // spans 6 to 50 when off and 50 to 94 when on, 4 pixels from the track's end either way.
  float x = on ? 72.0f : 28.0f;
  Fill(img, Circle(x, 30, 22), Rgb(0x000000, 50));
  Fill(img, Circle(x, 28, 22), kWhite);
  return img;
}

// White icons, 96 x 96.
Image Icon(const std::function<void(Image&)>& draw) {
  Image img(96, 96);
  draw(img);
  return img;
}

void Gear(Image& img) {
  Shape gear = Circle(48, 48, 27);
  // Each pass wraps the shape so far in a union with one more tooth, turned about the centre in
  // steps of 45 degrees. A tooth reaches down to y = 30 and the body's top is at 21, so the two
  // overlap without a gap.
  for (int k = 0; k < 8; ++k) gear = Union(gear, Turned(RoundRect({41, 10, 55, 30}, 3), 48, 48, k * 45.0f));
  Fill(img, Subtract(gear, Circle(48, 48, 12)), kWhite);
}

Image Trophy() {
  Image img(220, 220);
  Color g = kGold;
  // The handles are drawn before the cup, which then covers their inner halves. Drawn later, the
  // full rings would show across the cup.
  Fill(img, Outline(Circle(52, 78, 24), 10), kGoldDark);
  Fill(img, Outline(Circle(168, 78, 24), 10), kGoldDark);
  Fill(img, Polygon({50, 40, 170, 40, 162, 100, 140, 130, 80, 130, 58, 100}), g);
  Fill(img, Ellipse(110, 40, 60, 10), Rgb(0xFBE08A));
  Fill(img, RoundRect({98, 128, 122, 164}, 4), kGoldDark);
  Fill(img, RoundRect({66, 160, 154, 176}, 5), g);
  Fill(img, RoundRect({56, 174, 164, 200}, 6), Rgb(0x6B4A2A));
  Fill(img, Polygon(StarPoints(110, 82, 26, 11)), kWhite);
  return img;
}

// A gold coin seen from the front, lit from the top left: its edge shows below the face, a rim and
// a raised ring round a star. Round, so that it reads as a coin and not as a switch.
Image Coin() {
  Image img(96, 96);
  constexpr float cx = 48, cy = 45, r = 42;
  Fill(img, Circle(cx, cy + 5, r), Rgb(0x000000, 50));
  Fill(img, Circle(cx, cy + 3.5f, r), Rgb(0x9A6A16));
  // The shade follows x + y, so it changes along the diagonal from top left to bottom right. At
  // the centre (48, 45) the fraction is 93 / 180, about 0.52.
  Paint(img, Circle(cx, cy, r), [](float x, float y) { return Mix(Rgb(0xFFE189), Rgb(0xD99A22), (x + y) / 180); });
  Fill(img, Outline(Circle(cx, cy, r), 2.5f), Rgb(0x8C5E12));
  // The inner disc runs the other way, dark at the top left and light at the bottom right, which
  // sets it off from the rim.
  Paint(img, Circle(cx, cy, 31), [](float x, float y) { return Mix(Rgb(0xE9AE33), Rgb(0xF8D064), (x + y) / 180); });
  Fill(img, Outline(Circle(cx, cy, 31), 2.5f), Rgb(0xB07A1C));
  // This darker star is the shadow of the next one, 1.5 pixels right and down of it, so it has to
  // be drawn first.
  Fill(img, Polygon(StarPoints(cx + 1.5f, cy + 2.5f, 19, 8)), Rgb(0xA8721A));
  Fill(img, Polygon(StarPoints(cx, cy + 1, 19, 8)), Rgb(0xFFEBA8));
  Fill(img, Ellipse(cx - 20, cy - 22, 11, 5, -40), Rgb(0xFFFFFF, 140));
  return img;
}

}  // namespace

void MakeUi(Fonts& fonts, const Output& out, Writer& w) {
  auto dir = out.resources / "UI";
  w.Png(Slot(fonts, nullptr, 0), dir / "PileSlot.png");
  w.Png(Slot(fonts, "K", 64), dir / "PileSlotKing.png");
  w.Png(Slot(fonts, "A", 64), dir / "FoundationSlot.png");
  w.Png(Recycle(), dir / "StockRecycle.png");
  w.Png(Panel(), dir / "Panel.png");
  w.Png(Button(Rgb(0x59C36A), Rgb(0x2E8F45), Rgb(0x1F6B30)), dir / "Button.png");
  w.Png(Button(Rgb(0xF0F0F2), Rgb(0xC9C9CF), Rgb(0x8E8E96)), dir / "ButtonGrey.png");
  w.Png(Bar(Rgb(0xC9C9CF)), dir / "SliderTrack.png");
  w.Png(Bar(Rgb(0x3FAE5A)), dir / "SliderFill.png");
  w.Png(Knob(), dir / "SliderKnob.png");
  w.Png(Toggle(true), dir / "ToggleOn.png");
  w.Png(Toggle(false), dir / "ToggleOff.png");
  w.Png(Trophy(), dir / "Trophy.png");
  w.Png(Coin(), dir / "Coin.png");
  w.Png(Icon([](Image& img) {
          Fill(img, Circle(48, 40, 24), kWhite);
          Fill(img, Polygon({34, 54, 62, 54, 58, 68, 38, 68}), kWhite);
          Fill(img, RoundRect({37, 72, 59, 84}, 4), kWhite);
        }),
        dir / "IconHint.png");
  w.Png(Icon([](Image& img) {
          // The same quarter cut as in Recycle, with the arrowhead centred on x = 24, which is the
          // ring's left side at 50 - 26.
          Fill(img, Subtract(Outline(Circle(50, 52, 26), 11), [](float x, float y) { return std::max(x - 50, y - 52); }),
               kWhite);
          Fill(img, Polygon({8, 54, 40, 54, 24, 30}), kWhite);
        }),
        dir / "IconUndo.png");
  w.Png(Icon([](Image& img) {
          Fill(img, Polygon(StarPoints(46, 52, 36, 15)), kWhite);
          Fill(img, Polygon(StarPoints(80, 16, 12, 5)), kWhite);
          Fill(img, Circle(16, 16, 4), kWhite);
        }),
        dir / "IconMagic.png");
  w.Png(Icon(Gear), dir / "IconSettings.png");
  w.Png(Icon([](Image& img) {
          auto card = RoundRect({20, 10, 76, 86}, 8);
          Fill(img, Subtract(card, RoundRect({27, 17, 69, 79}, 5)), kWhite);
          Fill(img, Union(RoundRect({44, 30, 52, 66}, 2), RoundRect({30, 44, 66, 52}, 2)), kWhite);
        }),
        dir / "IconNewGame.png");
  w.Png(Icon([](Image& img) {
          Fill(img, RoundRect({14, 50, 32, 84}, 3), kWhite);
          Fill(img, RoundRect({39, 30, 57, 84}, 3), kWhite);
          Fill(img, RoundRect({64, 12, 82, 84}, 3), kWhite);
        }),
        dir / "IconStats.png");
  // Capturing fonts by reference is fine here because Icon runs the function before it returns.
  w.Png(Icon([&fonts](Image& img) {
          Fill(img, Outline(Circle(48, 48, 38), 8), kWhite);
          fonts.bold->DrawCentred(img, "?", 52, 48, 48, kWhite);
        }),
        dir / "IconHowToPlay.png");
}

}  // namespace art
