/*
 * Runs the art parts one after another and gives them what they share: two fonts, a Writer that
 * saves pictures, text and sound, and helpers that shrink, turn or overlay an Image. MakeAll opens
 * the fonts first, then hands one Writer to the parts in turn. The Writer carries the shared
 * state, the list of saved files and the first error. A path joins the list only after its write
 * succeeded, and a stored error keeps MakeAll from starting the next part.
 */
#include "tools/art/art.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace art {

namespace fs = std::filesystem;

bool OpenFonts(const fs::path& font_dir, Fonts* fonts, std::string* error) {
  fonts->regular = Font::Open(font_dir / "DejaVuSans.ttf", error);
  if (!fonts->regular) return false;
  fonts->bold = Font::Open(font_dir / "DejaVuSans-Bold.ttf", error);
  return fonts->bold != nullptr;
}

bool Writer::Png(const Image& img, const fs::path& file) {
  std::string why;
  if (!img.WritePng(file, &why)) {
    Fail(why);
    return false;
  }
  written_.push_back(file);
  return true;
}

bool Writer::Text(const std::string& text, const fs::path& file) {
  std::error_code ec;
  // The code in ec is not read: if the folder is missing, the stream fails to open and the test
  // after close reports it.
  fs::create_directories(file.parent_path(), ec);
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << text;
  // Closing flushes the buffer, so a full disk may show in the stream state only after this call.
  f.close();
  if (!f) {
    Fail("cannot write " + file.string() + ": check that the folder is writable");
    return false;
  }
  written_.push_back(file);
  return true;
}

bool Writer::Sound(const std::vector<float>& samples, int rate, const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  std::string ext = file.extension().string();
  if (ext == ".wav") {
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  } else if (ext == ".ogg") {
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  } else if (ext == ".mp3") {
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  } else {
    Fail("no sound format for " + file.string() + ": use .wav, .ogg or .mp3");
    return false;
  }
  // Asked before opening, so that a missing codec gets its own message instead of a general open
  // error.
  if (!sf_format_check(&info)) {
    Fail("this libsndfile cannot write " + ext + " (" + file.string() + "): install libsndfile1 with its codecs");
    return false;
  }
  SNDFILE* snd = sf_open(file.string().c_str(), SFM_WRITE, &info);
  if (!snd) {
    Fail("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    return false;
  }
  if (ext == ".mp3") {
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(snd, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
  }
  // Samples outside -1 to 1 are limited in a copy, so 1.3 is written as 1.0 and the caller's data
  // stays unchanged.
  std::vector<float> clipped(samples.size());
  std::transform(samples.begin(), samples.end(), clipped.begin(), [](float s) { return std::clamp(s, -1.0f, 1.0f); });
  sf_count_t n = sf_write_float(snd, clipped.data(), static_cast<sf_count_t>(clipped.size()));
  // Closed before the test, so the handle is released on both paths and an error while finishing
  // the file is caught too.
  int closed = sf_close(snd);
  if (n != static_cast<sf_count_t>(clipped.size()) || closed != 0) {
    Fail("writing " + file.string() + " failed: check the free space of the build folder");
    return false;
  }
  written_.push_back(file);
  return true;
}

Image Scaled(const Image& src, float factor) {
  int w = std::max(1, static_cast<int>(std::lround(src.Width() * factor)));
  int h = std::max(1, static_cast<int>(std::lround(src.Height() * factor)));
  Image out(w, h);
  // Source pixels per output pixel, so factor must be above 0. With 0.4 the step is 2.5: output
  // column 0 averages source columns 0 and 1, column 1 averages 2 to 4.
  float step = 1.0f / factor;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Average the source pixels under this one, weighting colour by alpha.
      int sx0 = static_cast<int>(x * step), sy0 = static_cast<int>(y * step);
      int sx1 = std::max(sx0 + 1, static_cast<int>((x + 1) * step)), sy1 = std::max(sy0 + 1, static_cast<int>((y + 1) * step));
      float r = 0, g = 0, b = 0, a = 0;
      int n = 0;
      for (int sy = sy0; sy < sy1 && sy < src.Height(); ++sy) {
        for (int sx = sx0; sx < sx1 && sx < src.Width(); ++sx) {
          Color c = src.At(sx, sy);
          float ca = c.a / 255.0f;
          r += c.r * ca;
          g += c.g * ca;
          b += c.b * ca;
          a += ca;
          ++n;
        }
      }
      // Leaves a wholly transparent block clear and avoids dividing by zero below.
      if (a <= 0 || n == 0) continue;
      Color c{static_cast<std::uint8_t>(std::lround(r / a)), static_cast<std::uint8_t>(std::lround(g / a)),
              static_cast<std::uint8_t>(std::lround(b / a)), 255};
      // One opaque and one clear source pixel give the opaque one's colour at coverage 1/2, so
      // edges do not darken.
      out.Blend(x, y, c, a / n);
    }
  }
  return out;
}

void PasteTurned(Image& dst, const Image& src, int x, int y) {
  Image turned(src.Width(), src.Height());
  for (int sy = 0; sy < src.Height(); ++sy) {
    for (int sx = 0; sx < src.Width(); ++sx) {
      Color c = src.At(sx, sy);
      turned.Blend(src.Width() - 1 - sx, src.Height() - 1 - sy, c, 1.0f);
    }
  }
  // Paste overwrites, so clear pixels of src also clear dst; Over keeps dst there.
  dst.Paste(turned, x, y);
}

void Over(Image& dst, const Image& src, int x, int y) {
  for (int sy = 0; sy < src.Height(); ++sy) {
    for (int sx = 0; sx < src.Width(); ++sx) {
      Color c = src.At(sx, sy);
      if (c.a) dst.Blend(x + sx, y + sy, {c.r, c.g, c.b, 255}, c.a / 255.0f);
    }
  }
}

bool MakeAll(const Output& out, const fs::path& font_dir, std::vector<fs::path>* written, std::string* error) {
  Fonts fonts;
  if (!OpenFonts(font_dir, &fonts, error)) return false;
  Writer w;
  MakeSolitaireCards(fonts, out, w);
  if (w.Ok()) MakeHowToPlay(fonts, out, w);
  if (w.Ok()) MakeUi(fonts, out, w);
  if (w.Ok()) MakeTreskCards(fonts, out, w);
  if (w.Ok()) MakeAvatars(fonts, out, w);
  if (w.Ok()) MakeIcons(fonts, out, w);
  if (w.Ok()) MakeSounds(out, w);
  // Filled on failure too, with the files saved before and after the error, but left alone when
  // the fonts do not open.
  if (written) *written = w.Written();
  if (!w.Ok()) {
    if (error) *error = w.Error();
    return false;
  }
  return true;
}

}  // namespace art
