/*
 * Builds bundles from small source folders and checks them from two sides: as zip archives read
 * directly with libzip, and through the engine's own loader. Tests put files into the fixture's
 * source folder and then build, calling the builder directly where a refusal is expected. The
 * refusal cases share one folder, so each first clears what the previous one left and plants a
 * recognisable old bundle. The last test loads a bundle made beforehand by the build itself.
 */
#include "tools/bundle_builder/bundle_builder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "tests/engine/assets/bundle_fixture.h"

namespace {

using namespace engine;
namespace fx = asset_fixtures;
namespace fs = std::filesystem;

// Returns the unpacked content of one member. An archive that does not open, a missing member and
// an empty member all give an empty string, and method is written only when the member is found.
std::string ReadMember(const std::string& bundle, const std::string& name, zip_int32_t* method = nullptr) {
  int err = 0;
  zip_t* z = zip_open(bundle.c_str(), ZIP_RDONLY, &err);
  if (!z) return "";
  zip_stat_t st;
  std::string out;
  if (zip_stat(z, name.c_str(), 0, &st) == 0) {
    if (method) *method = st.comp_method;
    out.resize(st.size);
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    zip_fread(f, out.data(), out.size());
    zip_fclose(f);
  }
  // Closes the archive without saving, which suits one that was opened just to read.
  zip_discard(z);
  return out;
}

class BundleBuilderTest : public fx::BundleTest {};

TEST_F(BundleBuilderTest, TheIndexListsEveryObjectWithItsFilesAndReferences) {
  WriteIconSources();
  std::string bundle = Build();
  auto index = nlohmann::json::parse(ReadMember(bundle, "index.json"));
  EXPECT_EQ(index["version"], 1);
  const auto& objects = index["objects"];
  ASSERT_EQ(objects.size(), 9u);
  // Looks up by name and type together, because one name can belong to several objects: "card" is
  // both the atlas and its texture.
  auto find = [&](const std::string& name, const std::string& type) -> const nlohmann::json& {
    for (const auto& o : objects) {
      if (o["name"] == name && o["type"] == type) return o;
    }
    // A static value gives the returned reference something lasting to point at after a failed
    // lookup, so the test can go on and report more.
    static const nlohmann::json none;
    ADD_FAILURE() << name << " " << type;
    return none;
  };
  const auto& atlas = find("card", "SpriteAtlas");
  const auto& texture = find("card", "Texture2D");
  EXPECT_EQ(atlas["source"], "card.atlas");
  EXPECT_EQ(texture["files"], nlohmann::json::array({"files/card.png"}));
  EXPECT_EQ(texture["width"], 128);
  ASSERT_EQ(atlas["refs"].size(), 3u);
  // References are positions in the object list. The atlas lists its texture first and then its
  // sprites, so entry 2 is the second sprite.
  EXPECT_EQ(objects[atlas["refs"][0].get<int>()]["type"], "Texture2D");
  const auto& club2 = objects[atlas["refs"][2].get<int>()];
  EXPECT_EQ(club2["name"], "club_2");
  EXPECT_FALSE(club2.contains("source"));
  EXPECT_EQ(club2["rect"], nlohmann::json::array({64, 0, 64, 48})) << "authored top-left rectangles are kept";
  EXPECT_EQ(club2["refs"], nlohmann::json::array({atlas["refs"][0]}));
  // An MP3 frame at this rate holds 1152 samples, so 100 frames last 115200 / 44100, about 2.612
  // seconds.
  EXPECT_NEAR(find("music_bgm", "AudioClip")["length"].get<double>(), 100 * 1152 / 44100.0, 1e-3);
  EXPECT_EQ(find("PopCommon", "Prefab")["files"], nlohmann::json::array({"files/Prefabs/PopCommon.prefab"}));

  // Starts at a value other than ZIP_CM_STORE, so a missing member cannot pass for a stored one.
  zip_int32_t method = -1;
  EXPECT_EQ(ReadMember(bundle, "files/note.txt"), "h\xC3\xA9llo\n");
  ReadMember(bundle, "files/card.png", &method);
  EXPECT_EQ(method, ZIP_CM_STORE) << "images are stored, not compressed again";
}

TEST_F(BundleBuilderTest, SkipsHiddenFiles) {
  fx::WriteFile(Src("a.txt"), "a");
  fx::WriteFile(Src(".DS_Store"), "junk");
  // The file's own name has no leading dot and its type is one the builder refuses, so the build
  // succeeds only if the hidden folder is passed over before types are checked.
  fx::WriteFile(Src(".git/config.psd"), "junk");
  std::string bundle = Build();
  auto index = nlohmann::json::parse(ReadMember(bundle, "index.json"));
  ASSERT_EQ(index["objects"].size(), 1u);
  EXPECT_EQ(index["objects"][0]["name"], "a");
}

TEST_F(BundleBuilderTest, RefusesBadSourcesAndLeavesTheOldBundleAlone) {
  // One refused source folder: make fills it, and reason is a piece of text the error must
  // contain.
  struct Case {
    const char* what;
    std::function<void(BundleBuilderTest&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"unsupported file", [](auto& t) { fx::WriteFile(t.Src("art.psd"), "x"); }, "art.psd: not a bundle source file"},
      {"atlas without its image",
       [](auto& t) { fx::WriteFile(t.Src("a.atlas"), R"({"texture": "none.png", "sprites": []})"); },
       "its texture 'none.png'"},
      {"atlas image outside the folder",
       [](auto& t) {
         // The image really exists, one level above the source folder, so the refusal is about
         // where it lies and not about a missing file.
         fx::WritePng(t.Src("../outside.png"), 4, 4);
         fx::WriteFile(t.Src("a.atlas"), R"({"texture": "../outside.png", "sprites": []})");
       },
       "is not a PNG file of the source folder"},
      {"sprite outside its image",
       [](auto& t) {
         fx::WritePng(t.Src("s.png"), 4, 4);
         // The rectangle starts at 2 and is 4 wide, so it ends at 6 in an image of 4 pixels.
         fx::WriteFile(t.Src("s.atlas"), R"({"texture": "s.png", "sprites": [{"name": "x", "rect": [2, 2, 4, 4]}]})");
       },
       "reaches outside its texture"},
      {"two texts of one name",
       [](auto& t) {
         // Different folders do not keep the names apart: both files become a text named "x".
         fx::WriteFile(t.Src("a/x.txt"), "1");
         fx::WriteFile(t.Src("b/x.txt"), "2");
       },
       "a second TextAsset named 'x'"},
      {"sprite name used twice",
       [](auto& t) {
         fx::WritePng(t.Src("s.png"), 4, 4);
         fx::WritePng(t.Src("t.png"), 4, 4);
         // The plain image s.png already brings a sprite named "s", which the atlas entry then
         // repeats.
         fx::WriteFile(t.Src("u.atlas"), R"({"texture": "t.png", "sprites": [{"name": "s", "rect": [0, 0, 1, 1]}]})");
       },
       "a second Sprite named 's'"},
      {"prefab with two roots", [](auto& t) { fx::WriteFile(t.Src("p.prefab"), R"({"objects": [{}, {}]})"); },
       "exactly one root"},
      {"prefab that is not JSON", [](auto& t) { fx::WriteFile(t.Src("p.prefab"), "{"); }, "p.prefab: not valid JSON"},
      {"unreadable sound", [](auto& t) { fx::WriteFile(t.Src("s.mp3"), "not a sound"); }, "cannot decode the sound"},
      {"image that is not a PNG", [](auto& t) { fx::WriteFile(t.Src("i.png"), "not an image"); }, "not a PNG image"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_.Path() / "src");
    // This image lies beside the source folder, so clearing that folder would not remove it.
    fs::remove_all(dir_.Path() / "outside.png");
    fs::create_directories(dir_.Path() / "src");
    c.make(*this);
    fs::path out = dir_.Path() / "out.ab";
    // Plain text instead of a zip, so a bundle written over it would show in both checks below.
    fx::WriteFile(out, "old bundle");
    std::string error;
    EXPECT_FALSE(tools::BuildBundle(dir_.Path() / "src", out, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << " gave: " << error;
    EXPECT_EQ(ReadMember(out.string(), "index.json"), "") << c.what;
    std::ifstream in(out);
    std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left, "old bundle") << c.what;
    // A refused build must also clean up after itself, so the folder is searched for names that
    // contain the temporary prefix.
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
      EXPECT_EQ(e.path().filename().string().find("out.ab.tmp"), std::string::npos) << c.what << ": a temporary file is left";
    }
  }
  std::string error;
  EXPECT_FALSE(tools::BuildBundle(dir_.Path() / "no-such-folder", dir_.Path() / "x.ab", &error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

TEST_F(BundleBuilderTest, TheCMakeFunctionBuildsBundlesAtBuildTime) {
  // The path is a macro, and this test builds nothing itself: it shows that the bundle on disk is
  // one the engine can load.
  AssetBundle* bundle = AssetBundle::LoadFromFile(APP_FIXTURE_BUNDLE);
  ASSERT_NE(bundle, nullptr);
  auto* greeting = bundle->LoadAsset<TextAsset>("greeting");
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(greeting->Text(), "built by cmake\n");
  auto* click = bundle->LoadAsset<AudioClip>("click.wav");
  ASSERT_NE(click, nullptr);
  EXPECT_FLOAT_EQ(click->Length(), 0.25f);
}

}  // namespace
