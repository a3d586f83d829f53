// The 51 player pictures "head_0" to "head_50": drawn faces on coloured discs, 128x128 each, in
// one atlas (head.png with head.atlas) for the icon bundle "icon_head".

#include <array>
#include <cmath>
#include <string>

#include "tools/art/art.h"

namespace art {

namespace {

constexpr int kSize = 128, kColumns = 8, kCount = 51;

constexpr std::array<Color, 10> kBackdrops = {Rgb(0x5B8DEF), Rgb(0xF28C6B), Rgb(0x6CC4A1), Rgb(0xB48EE0), Rgb(0xF2C14E),
                                              Rgb(0x4FB3D9), Rgb(0xE86A92), Rgb(0x8BC34A), Rgb(0xFF9F43), Rgb(0x7E8CE0)};
constexpr std::array<Color, 6> kSkins = {Rgb(0xFBD9BE), Rgb(0xF1C29C), Rgb(0xE0A878), Rgb(0xC68958), Rgb(0x9C6440), Rgb(0x70452A)};
constexpr std::array<Color, 7> kHairs = {Rgb(0x2B1D14), Rgb(0x5A3A22), Rgb(0x9A6A3A), Rgb(0xD9B25E), Rgb(0xB8502C), Rgb(0x1E1E24), Rgb(0xB9B9C0)};
constexpr std::array<Color, 8> kShirts = {Rgb(0x2F4E8C), Rgb(0xC23B3B), Rgb(0x2F8C5E), Rgb(0x6B3FA0), Rgb(0x333840), Rgb(0xE0E0E6), Rgb(0xD9822B), Rgb(0x1F7A8C)};

// Paints one face back to front, each Fill covering what lies below it, so the order of the calls
// is part of the picture. The same index gives the same face.
Image Face(int index) {
  Image img(kSize, kSize);
  const float c = kSize / 2.0f;
  // Picks that step through each table at a different pace, so neighbours differ in every part.
  Color backdrop = kBackdrops[index % kBackdrops.size()];
  Color skin = kSkins[(index * 5 + 1) % kSkins.size()];
  // The index / 7 term shifts the cycle after each full round of the seven colours: face 0 takes
  // entry 0, and face 7 takes (21 + 1) % 7 = 1 instead of 0 again.
  Color hair = kHairs[(index * 3 + index / 7) % kHairs.size()];
  Color shirt = kShirts[(index * 7 + 3) % kShirts.size()];
  int style = (index * 11 + index / 5) % 6;
  bool glasses = index % 4 == 3;
  // Needs two picks to agree. Face 6 has style (66 + 1) % 6 = 1 and 6 % 5 = 1, so it gets a beard.
  bool beard = style < 3 && index % 5 == 1;

  auto disc = Circle(c, c, c - 1);
  // The backdrop is lightened by 18% at the top and fades to its plain colour at the bottom.
  Paint(img, disc, [&](float, float y) { return Mix(Mix(backdrop, Rgb(0xFFFFFF), 0.18f), backdrop, y / kSize); });
  auto inside = [&](Shape s) { return Intersect(s, disc); };

  const float hx = c, hy = 58, rx = 27, ry = 31;
  // Has to come before the shoulders and head, which then cover its middle.
  if (style == 2 || style == 4) {  // long hair behind the head
    Fill(img, inside(Union(Ellipse(hx, hy + 6, rx + 9, ry + 8), RoundRect({hx - rx - 9, hy, hx + rx + 9, hy + 44}, 12))), hair);
  }
  // Shoulders and neck.
  Fill(img, inside(Ellipse(c, kSize + 14.0f, 50, 40)), shirt);
  // Neck and throat are 12% darker than the face, so the chin stands out where the head overlaps
  // them.
  Fill(img, inside(RoundRect({hx - 10, hy + 20, hx + 10, hy + 42}, 6)), Mix(skin, Rgb(0x000000), 0.12f));
  Fill(img, inside(Polygon({hx - 11, 97, hx + 11, 97, hx, 113})), Mix(skin, Rgb(0x000000), 0.12f));
  // Ears and head.
  Fill(img, Circle(hx - rx, hy + 2, 6), skin);
  Fill(img, Circle(hx + rx, hy + 2, 6), skin);
  Fill(img, Ellipse(hx, hy, rx, ry), skin);
  // Hair on top.
  auto top = [&](float cut) { return Intersect(Ellipse(hx, hy - 2, rx + 3, ry + 3), [=](float, float y) { return y - cut; }); };
  // top(cut) keeps the part of an ellipse slightly larger than the head that lies above y = cut,
  // since y - cut is negative there. A larger cut brings the hairline lower.
  switch (style) {
    case 0:  // short
      Fill(img, top(hy - 14), hair);
      break;
    case 1:  // side parting
      Fill(img, Union(top(hy - 12), Turned(Ellipse(hx + 10, hy - 20, 20, 8), hx + 10, hy - 20, 20)), hair);
      break;
    case 2:  // long, with a fringe
    case 4:
      Fill(img, top(hy - 10), hair);
      break;
    case 3:  // curls
      for (int k = 0; k < 7; ++k) {
        // Seven circles on an arc from 9 to 171 degrees, left to right. For k = 3 the angle is
        // about 90 degrees, which puts the middle curl at (64, 23).
        float a = 3.14159f * (0.05f + 0.9f * k / 6.0f);
        Fill(img, Circle(hx - std::cos(a) * (rx + 1), hy - 8 - std::sin(a) * (ry - 4), 10), hair);
      }
      break;
    default:  // a bun on top
      Fill(img, Union(top(hy - 14), Circle(hx, hy - ry - 6, 11)), hair);
      break;
  }
  // Eyes, brows, cheeks and a smile.
  Color ink = Rgb(0x2A2026);
  // Multiplying x offsets by s mirrors the parts about the middle of the face. The white glint
  // adds a fixed 1 instead, so it sits on the same side of both eyes.
  for (float s : {-1.0f, 1.0f}) {
    Fill(img, Circle(hx + s * 10, hy + 2, 3.4f), ink);
    Fill(img, Circle(hx + s * 10 + 1, hy + 1, 1.1f), Rgb(0xFFFFFF));
    Fill(img, Line(hx + s * 6, hy - 7, hx + s * 14, hy - 8 - (index % 3 == 0 ? 1.5f : 0.0f), 2.2f), Mix(hair, ink, 0.3f));
    Fill(img, Circle(hx + s * 16, hy + 12, 4.5f), Mix(skin, Rgb(0xF06A7A), 0.35f));
  }
  // hy + 10 - y is negative below y = 68, so only the lower part of the ellipse remains, with a
  // gap cut around the mouth. The mouth is drawn afterwards to stay on top.
  if (beard) {
    Fill(img, Intersect(Subtract(Ellipse(hx, hy + 4, rx + 1, ry + 1), Ellipse(hx, hy + 12, 10, 6)),
                        [&](float, float y) { return hy + 10 - y; }),
         hair);
  }
  float mouth = index % 3 == 1 ? 7.0f : 9.0f;
  // Only the part of the ring below y = 71 is kept, which leaves a smile.
  Fill(img, Intersect(Outline(Circle(hx, hy + 10, mouth), 2.6f), [&](float, float y) { return hy + 13 - y; }), Rgb(0x9A3B3B));
  if (glasses) {
    for (float s : {-1.0f, 1.0f}) Fill(img, Outline(Circle(hx + s * 10, hy + 2, 7.5f), 2.2f), Rgb(0x30343C));
    Fill(img, Line(hx - 3, hy + 1, hx + 3, hy + 1, 2), Rgb(0x30343C));
  }
  Fill(img, Outline(disc, 2), Mix(backdrop, Rgb(0x000000), 0.25f));
  return img;
}

}  // namespace

void MakeAvatars(Fonts&, const Output& out, Writer& w) {
  // Rounds up: (51 + 7) / 8 = 7 rows. The unused cells at the end of the last row stay
  // transparent.
  int rows = (kCount + kColumns - 1) / kColumns;
  Image atlas(kColumns * kSize, rows * kSize);
  std::string sprites;
  for (int i = 0; i < kCount; ++i) {
    // Cells fill row by row. Face 50 is in column 2 of row 6, at (256, 768). The rect below must
    // use the same x and y as the Paste.
    int x = (i % kColumns) * kSize, y = (i / kColumns) * kSize;
    atlas.Paste(Face(i), x, y);
    sprites += std::string(i ? ",\n" : "") + "    { \"name\": \"head_" + std::to_string(i) + "\", \"rect\": [" +
               std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(kSize) + ", " + std::to_string(kSize) + "] }";
  }
  auto dir = out.bundles / "icon_head";
  w.Png(atlas, dir / "head.png");
  // Also runs after a failed picture; the Writer then still reports the picture's error, because
  // it keeps the first one.
  w.Text("{\n  \"texture\": \"head.png\",\n  \"sprites\": [\n" + sprites + "\n  ]\n}\n", dir / "head.atlas");
}

}  // namespace art
