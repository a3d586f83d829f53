// The art maker run into a fresh folder: every picture and sound the games load, by the names
// they load them by, at their sizes, with ink where a player looks and sound that is heard.

#include "tools/art/art.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "tests/support/engine_fixture.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Four bytes per pixel, row after row from the top with no padding. A width of 0 stands for a file
// that could not be read.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  bool Loaded() const { return w > 0; }
  // Widened before multiplying, so the index is not computed in int. In a picture 140 wide, pixel
  // (70, 3) starts at byte (3 * 140 + 70) * 4 = 1960. The point must lie inside the picture.
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

Picture Load(const fs::path& file) {
  Picture p;
  int n = 0;
  // The final 4 asks for RGBA whatever the file holds, which is what At counts on; n receives the
  // file's own channel count and is not used.
  unsigned char* data = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 4);
  if (!data) return {};
  p.rgba.assign(data, data + static_cast<std::size_t>(p.w) * p.h * 4);
  stbi_image_free(data);
  return p;
}

// Pixels in a box that are drawn on the paper (opaque, not near white), and how many are red.
struct InkCount {
  int ink = 0, red = 0;
};
// The box is half open, so x1 and y1 are not counted, and it must lie within the picture.
InkCount Ink(const Picture& p, int x0, int y0, int x1, int y1) {
  InkCount c;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* px = p.At(x, y);
      // A pixel is paper when all three channels are above 200. A yellow such as 242, 216, 77
      // still counts as ink because its blue is low.
      if (px[3] < 200 || (px[0] > 200 && px[1] > 200 && px[2] > 200)) continue;
      ++c.ink;
      // Tested after the paper check, so red is always a part of ink and the two can be compared
      // as a share.
      if (px[0] > 140 && px[1] < 110 && px[2] < 110) ++c.red;
    }
  }
  return c;
}

// Stays all zero for a file that cannot be opened, which then fails the least length a test asks
// for. Peak and rms are fractions of full scale.
struct Sound {
  double seconds = 0;
  double peak = 0, rms = 0;
};
Sound Listen(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &info);
  if (!f) return {};
  // A frame holds one sample per channel, so the buffer needs frames times channels; the loop
  // below runs over the channels together.
  std::vector<float> s(static_cast<std::size_t>(info.frames) * info.channels);
  sf_count_t got = sf_readf_float(f, s.data(), info.frames);
  sf_close(f);
  Sound out;
  // The length comes from the file's header, while peak and rms come from the samples actually
  // read.
  out.seconds = static_cast<double>(info.frames) / info.samplerate;
  double sum = 0;
  for (sf_count_t i = 0; i < got * info.channels; ++i) {
    out.peak = std::max(out.peak, static_cast<double>(std::abs(s[i])));
    sum += static_cast<double>(s[i]) * s[i];
  }
  // With nothing read the division would be by zero, so the level is reported as 0.
  out.rms = got > 0 ? std::sqrt(sum / static_cast<double>(got * info.channels)) : 0;
  return out;
}

// One run of the tool for the whole suite: it draws a few hundred pictures.
class ArtTest : public testing_support::EngineTest {
 protected:
  // The outcome is stored, not asserted, and SetUp turns a failure into one for each test, with
  // the tool's message.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    out_ = {dir_->Path() / "resources", dir_->Path() / "bundles"};
    ok_ = art::MakeAll(out_, APP_ART_FONT_DIR, &written_, &error_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test's body from running, so no test goes on to look at
  // files from a failed run.
  void SetUp() override { ASSERT_TRUE(ok_) << error_; }

  // Hides the folder of the same name that EngineTest gives each test. Within this suite dir_ is
  // the shared one, which lives until the suite is torn down.
  static inline TempDir* dir_ = nullptr;
  static inline art::Output out_;
  static inline bool ok_ = false;
  static inline std::string error_;
  static inline std::vector<fs::path> written_;
};

// The order matters: the card test takes indices 1 and 2 as the red suits.
const char* const kSuits[] = {"clubs", "diamonds", "hearts", "spades"};
const char* const kValues[] = {"Ace",   "Two",  "Three", "Four",  "Five", "Six", "Seven",
                               "Eight", "Nine", "Ten",   "Jack", "Queen", "King"};

TEST_F(ArtTest, SolitaireCardsHaveTheirNamesSizesCornersAndColours) {
  for (int s = 0; s < 4; ++s) {
    bool red = s == 1 || s == 2;
    for (const char* v : kValues) {
      std::string name = std::string(kSuits[s]) + "_" + v;
      Picture p = Load(out_.resources / "Cards" / kSuits[s] / (name + ".png"));
      ASSERT_TRUE(p.Loaded()) << name;
      EXPECT_EQ(p.w, 140) << name;
      EXPECT_EQ(p.h, 194) << name;
      EXPECT_EQ(p.At(0, 0)[3], 0) << name << ": the corners are rounded";
      // The middle of the top edge is opaque, so the card reaches its border and just the corners
      // are cut away.
      EXPECT_EQ(p.At(70, 3)[3], 255) << name;
      // The rank and suit in the top-left corner and, turned, in the bottom-right one.
      for (auto [x0, y0] : {std::pair{2, 4}, std::pair{106, 134}}) {
        // The second box is the first turned by half a circle: 2 to 34 across becomes 106 to 138
        // on a card 140 wide, and 4 to 60 down becomes 134 to 190 on one 194 high.
        InkCount c = Ink(p, x0, y0, x0 + 32, y0 + 56);
        EXPECT_GT(c.ink, 60) << name << " corner at " << x0;
        if (red) {
          // More than six tenths, not the whole, because a pixel can count as ink and still miss
          // the limits for red. On the black suits no red is accepted.
          EXPECT_GT(c.red, c.ink * 6 / 10) << name << ": diamonds and hearts are red";
        } else {
          EXPECT_EQ(c.red, 0) << name << ": clubs and spades are black";
        }
      }
      // This box starts right of one corner mark and ends left of the other, so they add nothing
      // to the count.
      EXPECT_GT(Ink(p, 36, 20, 104, 174).ink, 300) << name << ": the middle shows the suit or a figure";
    }
  }
  Picture back = Load(out_.resources / "Cards" / "covers" / "cardBack0.png");
  ASSERT_TRUE(back.Loaded());
  EXPECT_EQ(back.w, 140);
  EXPECT_EQ(back.h, 194);
  // The box has 120 * 174 = 20880 pixels, so nearly half of them must be inked.
  EXPECT_GT(Ink(back, 10, 10, 130, 184).ink, 10000) << "the back is patterned all over";
}

TEST_F(ArtTest, TreskCardsCoverEveryFaceInTheirColours) {
  // Colour number to the card colour; 0 stands for the black wild and back cards.
  const std::map<int, std::array<int, 3>> colours = {
      {0, {26, 26, 30}}, {1, {218, 66, 65}}, {2, {242, 216, 77}}, {3, {79, 174, 149}}, {4, {60, 136, 198}}};
  std::map<std::string, int> faces = {{"BlankCard", 0}, {"Wild", 0}, {"DrawFour", 0}};
  for (int c = 1; c <= 4; ++c) {
    // Four kinds and the underlined number for each of four colours make 20 faces, and the three
    // black ones bring it to 23.
    for (std::string kind : {"Number_", "Skip_", "Reverse_", "DrawTwo_"}) faces[kind + std::to_string(c)] = c;
    faces["Number_" + std::to_string(c) + "_Underline"] = c;
  }
  ASSERT_EQ(faces.size(), 23u);
  std::set<std::vector<unsigned char>> distinct;
  for (const auto& [name, colour] : faces) {
    Picture p = Load(out_.resources / "Cards" / (name + ".png"));
    ASSERT_TRUE(p.Loaded()) << name;
    EXPECT_EQ(p.w, 160) << name;
    EXPECT_EQ(p.h, 240) << name;
    // The field near the top of the left edge carries the card's colour (it darkens downwards).
    const unsigned char* px = p.At(12, 60);
    const auto& want = colours.at(colour);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], want[k], 20) << name << " channel " << k;
    // The set keeps one copy of equal pixel data, so two identical faces would leave it smaller
    // than the list of names.
    distinct.insert(p.rgba);
  }
  EXPECT_EQ(distinct.size(), faces.size()) << "no two faces are the same picture";
}

TEST_F(ArtTest, TheHeadAtlasHoldsFiftyOneDistinctFaces) {
  std::ifstream f(out_.bundles / "icon_head" / "head.atlas");
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // next line reports as a normal failure.
  auto atlas = nlohmann::json::parse(f, nullptr, false);
  ASSERT_FALSE(atlas.is_discarded());
  EXPECT_EQ(atlas["texture"], "head.png");
  Picture p = Load(out_.bundles / "icon_head" / "head.png");
  ASSERT_TRUE(p.Loaded());
  // Must hold before the loop, which indexes 51 entries and expects them in the order of their
  // numbers.
  ASSERT_EQ(atlas["sprites"].size(), 51u);
  std::set<std::vector<unsigned char>> faces;
  for (int i = 0; i < 51; ++i) {
    const auto& s = atlas["sprites"][i];
    EXPECT_EQ(s["name"], "head_" + std::to_string(i));
    int x = s["rect"][0], y = s["rect"][1], w = s["rect"][2], h = s["rect"][3];
    ASSERT_LE(x + w, p.w);
    ASSERT_LE(y + h, p.h);
    // An opaque centre and a clear corner together show that the rectangle really frames a disc.
    EXPECT_EQ(p.At(x + w / 2, y + h / 2)[3], 255) << i;
    EXPECT_EQ(p.At(x, y)[3], 0) << i << ": a face is a disc";
    std::vector<unsigned char> face;
    // Copied row by row, since a row of the atlas runs on past the face; each row gives w * 4
    // bytes.
    for (int r = 0; r < h; ++r) face.insert(face.end(), p.At(x, y + r), p.At(x, y + r) + w * 4);
    faces.insert(face);
  }
  EXPECT_EQ(faces.size(), 51u);
}

TEST_F(ArtTest, SoundsAreShortAndHeardTheMusicLoopsLonger) {
  struct Case {
    const char* path;
    double min_seconds, max_seconds;
  };
  // The limits follow the use: up to 0.3 seconds for clicks and card sounds, 0.6 for longer
  // effects, 1 to 3 for the win and loss tunes and 15 to 30 for the looped music.
  const Case cases[] = {
      {"Sounds/Solitaire/pick_card.wav", 0.03, 0.3},  {"Sounds/Solitaire/drop_card.wav", 0.03, 0.3},
      {"Sounds/Solitaire/reverse_card.wav", 0.03, 0.3}, {"Sounds/Solitaire/btn_click.wav", 0.03, 0.3},
      {"Sounds/Tresk/button.wav", 0.03, 0.3},         {"Sounds/Tresk/tresk_btn.wav", 0.1, 0.6},
      {"Sounds/Tresk/draw_card.wav", 0.03, 0.3},      {"Sounds/Tresk/throw_card.wav", 0.03, 0.3},
      {"Sounds/Tresk/choose_color.wav", 0.1, 0.6},    {"Sounds/Tresk/music_win.wav", 1.0, 3.0},
      {"Sounds/Tresk/music_loss.wav", 1.0, 3.0},      {"Sounds/Kit/button_default.wav", 0.03, 0.3},
      {"Sounds/Kit/other1.wav", 0.1, 0.6},            {"Sounds/Kit/other2.wav", 0.1, 0.6},
      {"Sounds/Kit/main_music.ogg", 15, 30},
  };
  for (const auto& c : cases) {
    Sound s = Listen(out_.resources / c.path);
    EXPECT_GE(s.seconds, c.min_seconds) << c.path;
    EXPECT_LE(s.seconds, c.max_seconds) << c.path;
    EXPECT_GT(s.peak, 0.3) << c.path << " is too quiet";
    EXPECT_LE(s.peak, 1.0) << c.path;
    // Peak alone would accept a single loud click in a silent file; the rms asks for sound over
    // the length of the clip.
    EXPECT_GT(s.rms, 0.01) << c.path << " is mostly silence";
  }
  // Read through libsndfile like the others, so the library in use has to decode mp3 as well.
  Sound music = Listen(out_.bundles / "music_bgm" / "music_bgm.mp3");
  EXPECT_NEAR(music.seconds, 19.2, 0.3);
  EXPECT_GT(music.rms, 0.05);
}

TEST_F(ArtTest, TheGamesFindEveryPictureAndClipByTheirPaths) {
  // Notes the root when it is created and puts it back when it goes, even if an ASSERT leaves the
  // test early. It has to be declared before the root is changed.
  struct RootBack {
    std::string was = engine::Resources::Root();
    ~RootBack() { engine::Resources::SetRoot(was); }
  } restore;
  engine::Resources::SetRoot(out_.resources.string());
  for (std::string path : {"Cards/hearts/hearts_Queen", "Cards/spades/spades_Ace", "Cards/covers/cardBack0",
                           "Cards/BlankCard", "Cards/Skip_1", "Cards/Number_4_Underline", "HowToPlay/Image1",
                           "HowToPlay/Image5", "UI/PileSlot", "UI/Panel", "UI/IconUndo", "UI/Coin"}) {
    EXPECT_NE(engine::Resources::Load<engine::Sprite>(path), nullptr) << path;
  }
  auto* clip = engine::Resources::Load<engine::AudioClip>("Sounds/Solitaire/drop_card");
  ASSERT_NE(clip, nullptr);
  EXPECT_GT(clip->Length(), 0.03f);
  // 53 Solitaire cards, 23 Tresk cards, 5 pages, 20 board and pop-up pictures and the gold's coin,
  // three atlases with their pictures, 15 clips and the music.
  EXPECT_EQ(written_.size(), 53u + 23u + 5u + 21u + 6u + 15u + 1u);
}

TEST_F(ArtTest, TheBundleFoldersBuildIntoBundlesTheHostLoads) {
  std::string error;
  for (const char* name : {"icon_card", "icon_head", "icon_item", "music_bgm"}) {
    // Asserted, because the loads below need the finished .ab files; they go into the suite's
    // folder beside the sources.
    ASSERT_TRUE(tools::BuildBundle(out_.bundles / name, dir_->Path() / (std::string(name) + ".ab"), &error))
        << name << ": " << error;
  }
  // Each atlas with the sprite names the host and the scripts look up.
  const std::map<std::string, std::vector<std::string>> atlases = {
      {"card", {"card_back", "club_1", "diamond_1", "heart_1", "spade_1"}},
      {"head", {"head_0", "head_1", "head_2", "head_25", "head_50"}},
      {"item", {"item_gold", "item_hint", "item_magic"}}};
  for (const auto& [name, sprites] : atlases) {
    // The bundle's file name has the prefix icon_ and the atlas inside it has not: icon_card.ab
    // holds "card".
    auto* bundle = engine::AssetBundle::LoadFromFile((dir_->Path() / ("icon_" + name + ".ab")).string());
    ASSERT_NE(bundle, nullptr) << name;
    auto* atlas = bundle->LoadAsset<engine::SpriteAtlas>(name);
    ASSERT_NE(atlas, nullptr) << name;
    for (const auto& sprite : sprites) EXPECT_NE(atlas->GetSprite(sprite), nullptr) << sprite;
    if (name == "head") {
      EXPECT_EQ(atlas->GetSprites().size(), 51u);
    }
  }
  auto* tracks = engine::AssetBundle::LoadFromFile((dir_->Path() / "music_bgm.ab").string());
  ASSERT_NE(tracks, nullptr);
  // A clip is asked for with its extension here, unlike the atlases above and the resource paths.
  auto* bgm = tracks->LoadAsset<engine::AudioClip>("music_bgm.mp3");
  ASSERT_NE(bgm, nullptr);
  EXPECT_NEAR(bgm->Length(), 19.2f, 0.3f);
}

// Stands outside ArtTest because it needs a run of its own that fails, in a folder of its own.
TEST(ArtMaker, AMissingFontIsReportedAndNothingIsWritten) {
  TempDir dir;
  std::vector<fs::path> written;
  std::string error;
  EXPECT_FALSE(art::MakeAll({dir.Path() / "r", dir.Path() / "b"}, dir.Path() / "no-fonts", &written, &error));
  EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
  EXPECT_TRUE(written.empty());
  // Not even the output folder may exist, so the fonts have to be checked before anything is
  // created.
  EXPECT_FALSE(fs::exists(dir.Path() / "r"));
}

}  // namespace
