#pragma once
// The art maker: draws the games' pictures from shapes and the font and synthesises their sounds,
// at build time (docs/art.md lists what it writes and where).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/art/canvas.h"

namespace art {

// Where the files go: `resources` is the app's resources folder (pictures and clips loaded by
// path), `bundles` receives one source folder per asset bundle (icon_card, icon_head,
// icon_item, music_bgm).
struct Output {
  std::filesystem::path resources;
  std::filesystem::path bundles;
};

struct Fonts {
  std::unique_ptr<Font> regular;  // DejaVuSans.ttf
  std::unique_ptr<Font> bold;     // DejaVuSans-Bold.ttf
};
bool OpenFonts(const std::filesystem::path& font_dir, Fonts* fonts, std::string* error);

// Collects the files written and the first error.
class Writer {
 public:
  bool Png(const Image& img, const std::filesystem::path& file);
  bool Text(const std::string& text, const std::filesystem::path& file);
  bool Sound(const std::vector<float>& samples, int rate, const std::filesystem::path& file);
  void Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
  }
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::vector<std::filesystem::path>& Written() const { return written_; }

 private:
  std::vector<std::filesystem::path> written_;
  std::string error_;
};

// The parts, each writing under the folders of `out`.
void MakeSolitaireCards(Fonts& fonts, const Output& out, Writer& w);
void MakeHowToPlay(Fonts& fonts, const Output& out, Writer& w);
void MakeUi(Fonts& fonts, const Output& out, Writer& w);
void MakeTreskCards(Fonts& fonts, const Output& out, Writer& w);
void MakeAvatars(Fonts& fonts, const Output& out, Writer& w);
void MakeIcons(Fonts& fonts, const Output& out, Writer& w);
void MakeSounds(const Output& out, Writer& w);

// Everything above. False with the reason in `error` when a font is missing or a file cannot be
// written; `written` (optional) gets every file written.
bool MakeAll(const Output& out, const std::filesystem::path& font_dir, std::vector<std::filesystem::path>* written,
             std::string* error);

// Shared by the parts: a whole card picture drawn by `draw` at its own size.
struct SolitaireCard {
  static constexpr int kWidth = 140, kHeight = 194;
};
// The Solitaire card of a suit ("clubs", ...) and value (1 to 13), or the back for value 0; the
// how-to-play pages show these.
Image DrawSolitaireCard(Fonts& fonts, int suit, int value);
// A smaller copy of `src` (`factor` < 1), averaged over the source pixels.
Image Scaled(const Image& src, float factor);
// Pastes `src` turned half a circle.
void PasteTurned(Image& dst, const Image& src, int x, int y);
// Draws `src` over `dst` at (x, y), blending.
void Over(Image& dst, const Image& src, int x, int y);

}  // namespace art
