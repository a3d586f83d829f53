/*
 * Checks the readers that inspect source files before they go into a bundle: audio length, path
 * rules, atlas descriptions and PNG size. They work on bytes or text in memory and return an empty
 * or false result on bad input, most with an optional message. The inputs are generated by small
 * fixture helpers, so the expected values follow from the arguments.
 */
#include "engine/assets/asset_sources.h"

#include <gtest/gtest.h>

#include "tests/engine/assets/fixtures.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine::asset_sources;
namespace fx = asset_fixtures;

TEST(AudioLength, ReadsHeadersOfEachFormat) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    const char* ext;
    float seconds;
  };
  std::vector<std::uint8_t> mp3_with_junk = fx::Mp3(10);
  // The insertion point is three frames of 417 bytes in. The expected length still counts all 10
  // frames, so the reader must skip the stray bytes and lose no frame.
  mp3_with_junk.insert(mp3_with_junk.begin() + 417 * 3, {0x12, 0x34});  // two stray bytes between frames
  const Case cases[] = {
      {"wav", fx::Wav(1.5), ".wav", 1.5f},
      {"wav, upper-case extension", fx::Wav(0.25), ".WAV", 0.25f},
      {"mp3", fx::Mp3(100), ".mp3", 100 * 1152 / 44100.0f},
      {"mp3 after an ID3 tag", fx::Mp3(50, true), ".mp3", 50 * 1152 / 44100.0f},
      {"mp3 that resynchronises", mp3_with_junk, ".mp3", 10 * 1152 / 44100.0f},
      {"ogg vorbis", fx::Ogg(88200), ".ogg", 2.0f},
  };
  for (const auto& c : cases) {
    std::string error;
    auto length = AudioLength(c.data, c.ext, &error);
    ASSERT_TRUE(length) << c.what << ": " << error;
    EXPECT_NEAR(*length, c.seconds, 1e-3) << c.what;
  }
}

TEST(AudioLength, RefusesWhatItCannotRead) {
  // A run of one repeated byte carries no header of any of these formats, so each reader must
  // refuse it and say why.
  const std::vector<std::uint8_t> junk(64, 0x11);
  for (const char* ext : {".wav", ".ogg", ".mp3", ".flac"}) {
    std::string error;
    EXPECT_FALSE(AudioLength(junk, ext, &error)) << ext;
    EXPECT_FALSE(error.empty()) << ext;
  }
  EXPECT_FALSE(AudioLength({}, ".wav"));
  auto truncated_ogg = fx::Ogg(100);
  // Cut to 30 bytes, the file still starts like an Ogg stream but has too little left to give a
  // length.
  truncated_ogg.resize(30);
  EXPECT_FALSE(AudioLength(truncated_ogg, ".ogg"));
}

TEST(SafeRelativePath, AcceptsPlainNamesOnly) {
  // "..hidden" is accepted because only a component that is exactly ".." climbs out of the folder.
  for (const char* ok : {"card", "Icon/card", "a/b/c.png", "name with space", "..hidden/x"}) {
    EXPECT_TRUE(IsSafeRelativePath(ok)) << ok;
  }
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../b", "a/./b", "a//b", "a/", "a\\b", "..", "."}) {
    EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
  }
}

TEST(AtlasDescription, ParsesSpritesWithDefaults) {
  auto atlas = ParseAtlas(R"({"texture": "sheet.png", "sprites": [
      {"name": "a", "rect": [0, 0, 10, 20]},
      {"name": "b", "rect": [10, 0, 5, 5], "pivot": [0, 1], "border": [1, 2, 3, 4]}]})");
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->texture, "sheet.png");
  ASSERT_EQ(atlas->sprites.size(), 2u);
  // Sprite a gives no pivot and gets the centre.
  EXPECT_EQ(atlas->sprites[0].pivot, (engine::Vector2{0.5f, 0.5f}));
  EXPECT_EQ(atlas->sprites[1].border, (engine::Vector4{1, 2, 3, 4}));
  // Sprite b spans x from 10 to 15 and a is 20 high, so 15x20 fits exactly. At width 14 only b
  // sticks out, and the message must name it.
  EXPECT_TRUE(CheckAtlasAgainstTexture(*atlas, {15, 20}, nullptr));
  std::string error;
  EXPECT_FALSE(CheckAtlasAgainstTexture(*atlas, {14, 20}, &error));
  EXPECT_NE(error.find("'b'"), std::string::npos) << error;
}

TEST(AtlasDescription, RefusesBadDescriptions) {
  const char* bad[] = {
      "not json",
      R"({"sprites": []})",
      R"({"texture": "/abs.png", "sprites": []})",
      R"({"texture": "t.png"})",
      R"({"texture": "t.png", "sprites": [{"rect": [0, 0, 1, 1]}]})",
      R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 0, 1]}]})",
      R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 1]}]})",
      R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]}, {"name": "a", "rect": [0, 0, 1, 1]}]})",
      R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1], "border": [-1, 0, 0, 0]}]})",
      R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1], "pivt": [0, 0]}]})",
  };
  // Each text breaks one rule, among them a zero width, a repeated name, a negative border and a
  // misspelt key.
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(ParseAtlas(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(PngSize, ReadsTheHeader) {
  testing_support::TempDir dir;
  auto p = dir.Path() / "image.png";
  fx::WritePng(p, 7, 3);
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto size = PngSize(data);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 7);
  EXPECT_EQ(size->height, 3);
  // The width and height of a PNG start at byte 16, so 12 bytes end before them.
  data.resize(12);
  EXPECT_FALSE(PngSize(data));
  EXPECT_FALSE(PngSize(fx::Wav(0.1)));
}

}  // namespace
