#pragma once
// A test with an engine and a folder of bundle sources built with the bundle builder.

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/engine_fixture.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace asset_fixtures {

class BundleTest : public testing_support::EngineTest {
 public:
  fs::path Src(const std::string& rel) const { return dir_.Path() / "src" / rel; }

  // Builds the bundle from the source folder; fails the test when the builder refuses.
  std::string Build(const std::string& name = "icons.ab") {
    fs::path out = dir_.Path() / name;
    std::string error;
    EXPECT_TRUE(tools::BuildBundle(dir_.Path() / "src", out, &error)) << error;
    return out.string();
  }

 protected:

  // card.atlas over card.png (128x96) with club_1 and club_2, a stand-alone bg.png (32x16),
  // note.txt, music_bgm.mp3 (100 frames) and Prefabs/PopCommon.prefab.
  void WriteIconSources() {
    WritePng(Src("card.png"), 128, 96);
    WriteFile(Src("card.atlas"), R"({"texture": "card.png", "sprites": [
        {"name": "club_1", "rect": [0, 0, 64, 96]},
        {"name": "club_2", "rect": [64, 0, 64, 48], "pivot": [0.5, 0], "border": [1, 2, 3, 4]}]})");
    WritePng(Src("bg.png"), 32, 16);
    WriteFile(Src("note.txt"), "h\xC3\xA9llo\n");
    WriteBytes(Src("music_bgm.mp3"), Mp3(100));
    WriteFile(Src("Prefabs/PopCommon.prefab"), R"({"objects": [{"name": "PopCommon"}]})");
  }
};

// Writes a zip archive with the given members (for malformed bundles).
inline void WriteZip(const fs::path& path, const std::map<std::string, std::string>& members) {
  int err = 0;
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data] : members) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), s, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

}  // namespace asset_fixtures
