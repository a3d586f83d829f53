// The pages of the Solitaire how-to-play viewer, 540x960 each: a title, a small drawn scene of
// cards and a few lines of text.

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/art/art.h"

namespace art {

namespace {

// Paints each how-to-play page as a single picture and hands it to the writer. Pages() holds the
// fixed list of titles, texts and scene callbacks; DrawPage lays down the background and title
// panel, runs the page's scene, then adds the wrapped text and the page dots. Scenes use absolute
// page coordinates, so they must keep clear of the panel above and the text that starts at y 660.
// A page's place in the list sets both its file number and its highlighted dot.
constexpr int W = 540, H = 960;
constexpr Color kFelt = Rgb(0x1F6B3D), kFeltDark = Rgb(0x134A29), kText = Rgb(0xFFFFFF), kGold = Rgb(0xF2C14E);
constexpr int kClubs = 0, kDiamonds = 1, kHearts = 2, kSpades = 3;

// Lines of at most `width` pixels, broken between words.
std::vector<std::string> Wrap(Font& f, const std::string& text, float size, float width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  // Reading with >> splits on whitespace, so runs of spaces collapse and no empty words appear.
  while (words >> word) {
    std::string tried = line.empty() ? word : line + " " + word;
    // The empty check lets a single word wider than `width` take a line of its own instead of
    // pushing an empty line first.
    if (!line.empty() && f.Measure(tried, size).advance > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = tried;
    }
  }
  // Flushes the last, unfinished line; a text without words gives no lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Page {
  std::string title;
  std::string text;
  std::function<void(Fonts&, Image&)> scene;  // draws into the band y 200..620
};

// The card is drawn at full size and then shrunk, so its details scale with it; fractions of x and
// y are dropped.
void Card(Fonts& f, Image& img, int suit, int value, float x, float y, float scale) {
  Over(img, Scaled(DrawSolitaireCard(f, suit, value), scale), static_cast<int>(x), static_cast<int>(y));
}

void Slot(Image& img, float x, float y, float w, float h) {
  Fill(img, Outline(RoundRect({x, y, x + w, y + h}, 9), 2.5f), Rgb(0xFFFFFF, 140));
}

// The shaft ends at (x1, y1) and the head's tip lies 10 pixels beyond it, with a base 24 wide.
// From (225, 387) to (312, 387) the tip is at (322, 387), 8 short of a slot at x 330. The two ends
// must differ, since the direction is divided by the length.
void Arrow(Image& img, float x0, float y0, float x1, float y1) {
  Fill(img, Line(x0, y0, x1, y1, 6), kGold);
  float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
  Fill(img, Polygon({x1 + ux * 10, y1 + uy * 10, x1 - uy * 12, y1 + ux * 12, x1 + uy * 12, y1 - ux * 12}), kGold);
}

// Built once, on the first call; the returned reference stays valid for the rest of the run.
const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = {
      {"The goal",
       "Build the four foundations at the top up by suit, from the Ace to the King. The game is won when all 52 "
       "cards are there.",
       [](Fonts& f, Image& img) {
         // Four foundations on their way up: each pile shows the edges of the cards below its top.
         const int suits[4] = {kSpades, kHearts, kClubs, kDiamonds}, tops[4] = {1, 4, 8, 13};
         for (int i = 0; i < 4; ++i) {
           const float x = 22 + i * 127.0f;
           // 119 x 165 is the 140 x 194 card at the 0.85 used below, so the slot lies right behind
           // the pile.
           Slot(img, x, 300, 119, 165);
           // Shows at most three cards, lowest first so that the top one covers the rest. A top of
           // 4 draws 2, 3 and 4 at y 284, 292 and 300; a top of 1 draws just the Ace.
           for (int v = std::max(1, tops[i] - 2); v <= tops[i]; ++v) Card(f, img, suits[i], v, x, 300.0f - (tops[i] - v) * 8, 0.85f);
         }
         f.bold->DrawCentred(img, "A  2  3  ...  K", 30, W / 2.0f, 540, kGold);
       }},
      {"The tableau",
       "Build the seven columns down in alternating colours: a red Nine on a black Ten. Drag a face-up card, or a "
       "run of them, onto another column.",
       [](Fonts& f, Image& img) {
         // Steps of 55 pixels, drawn downwards, leave the upper strip of each covered card
         // visible.
         Card(f, img, kSpades, 10, 60, 210, 1.0f);
         Card(f, img, kHearts, 9, 60, 265, 1.0f);
         Card(f, img, kClubs, 8, 60, 320, 1.0f);
         Card(f, img, kDiamonds, 7, 340, 300, 1.0f);
         Arrow(img, 330, 400, 225, 440);
       }},
      {"Empty columns",
       "Only a King, with the cards built on it, may move into an empty column. A face-down card you uncover "
       "turns face up by itself.",
       [](Fonts& f, Image& img) {
         Slot(img, 330, 290, 140, 194);
         Card(f, img, kHearts, 13, 70, 290, 1.0f);
         Arrow(img, 225, 387, 312, 387);
       }},
      {"Stock and waste",
       "Tap the stock, top right, to turn cards onto the waste beside it: one at a time, or three in Draw 3. "
       "Play the top card of the waste. Tap the empty stock to turn the waste over again.",
       [](Fonts& f, Image& img) {
         // As on the board: the stock on the right, the waste fanned to its left, its top card nearest.
         Card(f, img, 0, 0, 364, 300, 1.0f);
         Card(f, img, kClubs, 4, 112, 300, 1.0f);
         Card(f, img, kHearts, 6, 156, 300, 1.0f);
         Card(f, img, kSpades, 12, 200, 300, 1.0f);
         Arrow(img, 420, 270, 300, 270);
       }},
      {"Tools",
       "Magic sends a hidden card that a foundation needs straight up, Hint shows a move, Undo takes the last move "
       "back; the red badges count the uses left. Tap a card to send it where it fits.",
       [](Fonts& f, Image& img) {
         // Three round buttons in the bottom menu's order: a star, a bulb and a back arrow.
         const float y = 400;
         // Centres fall at x 120, 270 and 420; the symbols and labels below repeat these numbers
         // and must move with them.
         for (int i = 0; i < 3; ++i) {
           float x = 120 + i * 150.0f;
           Fill(img, Circle(x, y, 52), Rgb(0xFFFFFF));
           Fill(img, Outline(Circle(x, y, 52), 4), kGold);
         }
         Fill(img, Circle(270, y - 8, 22), kGold);
         Fill(img, RoundRect({258, y + 10, 282, y + 30}, 4), Rgb(0x7A7A80));
         // A ring with its top-left quarter cut away, its left end an arrow pointing up.
         const float cy = y + 6;
         // Shapes are functions that are negative inside. This maximum is below zero just where x
         // < 420 and yy < cy, which is the quarter to remove, as y grows downwards.
         Fill(img, Subtract(Outline(Circle(420, cy, 24), 8), [cy](float x, float yy) { return std::max(x - 420, yy - cy); }),
              kFeltDark);
         Fill(img, Polygon({382, cy + 2, 410, cy + 2, 396, cy - 18}), kFeltDark);
         std::vector<float> star;
         // Ten corners 36 degrees apart, alternating between radius 34 and 14. Starting at minus a
         // quarter turn puts the first one straight up, at (120, 368).
         for (int k = 0; k < 10; ++k) {
           float a = -3.14159f / 2 + k * 3.14159f / 5, r = k % 2 ? 14.0f : 34.0f;
           star.push_back(120 + r * std::cos(a));
           star.push_back(y + 2 + r * std::sin(a));
         }
         Fill(img, Polygon(star), Rgb(0xE0A020));
         f.bold->DrawCentred(img, "Magic", 24, 120, y + 80, kText);
         f.bold->DrawCentred(img, "Hint", 24, 270, y + 80, kText);
         f.bold->DrawCentred(img, "Undo", 24, 420, y + 80, kText);
       }},
  };
  return pages;
}

Image DrawPage(Fonts& f, const Page& page, int number, int count) {
  Image img(W, H);
  Paint(img, RoundRect({0, 0, W, H}, 0), [](float, float y) { return Mix(kFelt, kFeltDark, y / H); });
  Fill(img, RoundRect({24, 40, W - 24.0f, 150}, 18), Rgb(0x000000, 70));
  float title = f.bold->FitSize(page.title, 50, W - 80.0f);
  f.bold->DrawCentred(img, page.title, title, W / 2.0f, 95, kGold);
  page.scene(f, img);
  float size = 28, y = 660;
  // The width of 470 leaves 35 pixels on both sides. Lines step by 37.8, so an eighth would start
  // at y 924.6, on the page dots at 920; keep texts shorter than that.
  for (const auto& line : Wrap(*f.regular, page.text, size, W - 70.0f)) {
    f.regular->Draw(img, line, size, 35, y, kText);
    y += size * 1.35f;
  }
  for (int i = 0; i < count; ++i) {
    // Centres the row whatever the count: five dots run from x 218 to 322 in steps of 26.
    float x = W / 2.0f + (i - (count - 1) / 2.0f) * 26;
    Fill(img, Circle(x, H - 40.0f, 7), i + 1 == number ? kGold : Rgb(0xFFFFFF, 110));
  }
  return img;
}

}  // namespace

void MakeHowToPlay(Fonts& fonts, const Output& out, Writer& w) {
  const auto& pages = Pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Numbers start at 1, so reordering the list also changes which picture each file name holds.
    int number = static_cast<int>(i) + 1;
    w.Png(DrawPage(fonts, pages[i], number, static_cast<int>(pages.size())),
          out.resources / "HowToPlay" / ("Image" + std::to_string(number) + ".png"));
  }
}

}  // namespace art
