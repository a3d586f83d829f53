// The two small icon atlases beside the heads: "card" (a back and the four aces) and "item"
// (gold, hint, magic), with the sprite names and rectangles they have always had.

#include <cmath>
#include <string>
#include <vector>

#include "tools/art/art.h"

namespace art {

namespace {

// Draws two small sprite sheets and writes a JSON description next to each, listing the sprites'
// names and rectangles. The card sheet is placed from the same table that is written out, so
// picture and text agree by construction. The item sheet pastes its three drawings at positions
// typed separately, which must be kept equal to its table.
struct Entry {
  std::string name;
  int x, y, w, h;
};

// Names go into the JSON unescaped, so they must hold no quotes or backslashes.
std::string AtlasText(const std::string& texture, const std::vector<Entry>& entries) {
  std::string out = "{\n  \"texture\": \"" + texture + "\",\n  \"sprites\": [\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // JSON allows no comma after the last element: with three entries, the first two end in a
    // comma and the third does not.
    out += "    { \"name\": \"" + e.name + "\", \"rect\": [" + std::to_string(e.x) + ", " + std::to_string(e.y) + ", " +
           std::to_string(e.w) + ", " + std::to_string(e.h) + "] }" + (i + 1 < entries.size() ? ",\n" : "\n");
  }
  return out + "  ]\n}\n";
}

Image Coin() {
  Image img(32, 32);
  Fill(img, Circle(16, 16, 14.5f), Rgb(0xE0A020));
  Fill(img, Circle(16, 16, 11), Rgb(0xF6C843));
  Fill(img, Outline(Circle(16, 16, 14.5f), 1.2f), Rgb(0xA06A10));
  Fill(img, RoundRect({13, 9, 19, 23}, 2), Rgb(0xE0A020));
  Fill(img, Ellipse(11, 10, 3, 1.6f, -40), Rgb(0xFFF2C0));
  return img;
}

Image Bulb() {
  Image img(32, 32);
  Fill(img, Circle(16, 13, 10), Rgb(0xF6D04D));
  // The neck narrows from 12 pixels to 7 and shares the glass's colour, so the two merge into one
  // bulb.
  Fill(img, Polygon({10, 18, 22, 18, 19.5f, 24, 12.5f, 24}), Rgb(0xF6D04D));
  Fill(img, RoundRect({12, 24, 20, 30}, 2), Rgb(0x8A8A92));
  Fill(img, Line(12.5f, 26.5f, 19.5f, 26.5f, 1), Rgb(0x5E5E66));
  Fill(img, Outline(Circle(16, 13, 10), 1.2f), Rgb(0xC09020));
  Fill(img, Ellipse(12, 9, 2.5f, 3.5f, -30), Rgb(0xFFF8D8));
  return img;
}

Image Star() {
  Image img(32, 32);
  std::vector<float> p;
  for (int k = 0; k < 10; ++k) {
    // The centre sits at y 17, not 16, because the top point reaches 14.5 up while the lower
    // points reach about 11.7 down.
    float a = -3.14159265f / 2 + k * 3.14159265f / 5, r = k % 2 ? 6.0f : 14.5f;
    p.push_back(16 + r * std::cos(a));
    p.push_back(17 + r * std::sin(a));
  }
  Fill(img, Polygon(p), Rgb(0xB56CE0));
  Fill(img, Outline(Polygon(p), 1.2f), Rgb(0x6A2C9A));
  Fill(img, Circle(24, 6, 1.8f), Rgb(0xFFFFFF));
  Fill(img, Circle(6, 25, 1.4f), Rgb(0xFFFFFF));
  return img;
}

}  // namespace

void MakeIcons(Fonts& fonts, const Output& out, Writer& w) {
  // card: 128x96, sprites of 32x48 holding a card scaled to the sprite's width.
  const std::vector<Entry> cards = {{"card_back", 0, 0, 32, 48}, {"club_1", 32, 0, 32, 48}, {"diamond_1", 64, 0, 32, 48},
                                    {"heart_1", 96, 0, 32, 48},  {"spade_1", 0, 48, 32, 48}};
  // Runs parallel to `cards`, so both need the same order and length; -1 selects the back, the
  // others a suit's ace.
  const int suits[] = {-1, 0, 1, 2, 3};
  Image card_atlas(128, 96);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    Image small = Scaled(suits[i] < 0 ? DrawSolitaireCard(fonts, 0, 0) : DrawSolitaireCard(fonts, suits[i], 1),
                         32.0f / SolitaireCard::kWidth);
    // At 32/140 a card is about 44 pixels tall, so the spare rows of the 48 are split above and
    // below it.
    Over(card_atlas, small, cards[i].x, cards[i].y + (48 - small.Height()) / 2);
  }
  w.Png(card_atlas, out.bundles / "icon_card" / "card.png");
  w.Text(AtlasText("card.png", cards), out.bundles / "icon_card" / "card.atlas");

  const std::vector<Entry> items = {{"item_gold", 0, 0, 32, 32}, {"item_hint", 32, 0, 32, 32}, {"item_magic", 0, 32, 32, 32}};
  Image item_atlas(64, 64);
  // These corners repeat the x and y of `items`; changing one side alone would make the atlas
  // point at the wrong picture.
  item_atlas.Paste(Coin(), 0, 0);
  item_atlas.Paste(Bulb(), 32, 0);
  item_atlas.Paste(Star(), 0, 32);
  w.Png(item_atlas, out.bundles / "icon_item" / "item.png");
  w.Text(AtlasText("item.png", items), out.bundles / "icon_item" / "item.atlas");
}

}  // namespace art
