/*
 * Checks the manifest that maps asset keys to a bundle file and its dependency keys, from parsing
 * JSON text and loading it through BundleManager to writing it out and reading it back. It also
 * checks the byte coding of a single entry. The manifest tests use the content fixture for its log
 * and temporary folders, while the coding test works purely in memory through the two helpers near
 * the end.
 */
#include "content/bundle_manifest.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <fstream>

#include "content/bundle_manager.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using engine::LogLevel;

class BundleManifestTest : public ContentTest {};

TEST_F(BundleManifestTest, EntriesAreMappedByPropertyName) {
  std::string error;
  // Three of the five entries survive. An unknown member such as "extra" is ignored, "Path" is
  // accepted for "path", and absent deps are allowed. Deps given as a string drop the whole entry,
  // even though its path is good. Skipped entries go to the log only, so the error text stays
  // empty.
  auto m = BundleManifest::Parse(R"({
    "Assets/A/a": {"path": "a.ab", "deps": ["Assets/B/b", "Assets/C/c"], "extra": 1},
    "Assets/B/b": {"path": "b.ab", "deps": []},
    "Assets/C/c": {"Path": "c.ab"},
    "Assets/Bad/x": "not an entry",
    "Assets/Bad/y": {"path": "y.ab", "deps": "Assets/A/a"}
  })", &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(m->BundleMap.size(), 3u);
  EXPECT_EQ(m->Get("Assets/A/a")->path, "a.ab");
  EXPECT_EQ(m->Get("Assets/A/a")->deps, (std::vector<std::string>{"Assets/B/b", "Assets/C/c"}));
  EXPECT_EQ(m->Get("Assets/C/c")->path, "c.ab");
  EXPECT_EQ(m->Get("Assets/Bad/x"), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "'Assets/Bad/x' is skipped"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "'Assets/Bad/y' is skipped"));

  // The old element shows that the output vector is replaced, not appended to: this key has no
  // dependencies, so nothing may remain.
  std::vector<std::string> deps{"stale"};
  EXPECT_TRUE(m->TryGetDeps("Assets/B/b", deps));
  EXPECT_TRUE(deps.empty());
  EXPECT_FALSE(m->TryGetDeps("Assets/none", deps));
}

TEST_F(BundleManifestTest, UnusableTextGivesAnEmptyManifestAndSaysWhy) {
  struct Case {
    const char* text;
    bool usable;
  };
  // Empty, blank and null texts count as a valid manifest without entries. Broken JSON and a
  // top-level array set the error, yet still return an object rather than null.
  for (Case c : {Case{"", true}, Case{"  \n", true}, Case{"null", true}, Case{"{", false}, Case{"[1]", false}}) {
    std::string error;
    auto m = BundleManifest::Parse(c.text, &error);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->BundleMap.empty()) << c.text;
    EXPECT_EQ(error.empty(), c.usable) << c.text;
  }
}

TEST_F(BundleManifestTest, InitReportsAManifestThatCannotBeReadOrParsed) {
  EXPECT_FALSE(BundleManager::Init("manifest.txt"));  // no such file
  ASSERT_NE(BundleManager::bundleManifest(), nullptr);
  EXPECT_TRUE(BundleManager::bundleManifest()->BundleMap.empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot be read"));

  std::filesystem::create_directories(Packaged());
  std::ofstream(Packaged() / "manifest.txt") << "{ not json";
  EXPECT_FALSE(BundleManager::Init("manifest.txt"));
  EXPECT_EQ(BundleManager::GetAssetBundleName("Assets/A/a"), "");

  // Opening the stream truncates the broken text, and the temporary closes at the end of the
  // statement, so Init reads the complete new content.
  std::ofstream(Packaged() / "manifest.txt") << R"({"Assets/A/a": {"path": "a.ab", "deps": []}})";
  EXPECT_TRUE(BundleManager::Init("manifest.txt"));
  EXPECT_EQ(BundleManager::GetAssetBundleName("Assets/A/a"), "a.ab");
  EXPECT_EQ(BundleManager::GetAssetBundleName("Assets/Missing/m"), "");
}

TEST_F(BundleManifestTest, WrittenManifestReadsBack) {
  BundleManifest m;
  m.BundleMap["k1"] = BundleInfo{"one.ab", {"k2"}};
  m.BundleMap["k2"] = BundleInfo{"two.ab", {}};
  std::string path = (dir_.Path() / "out" / "manifest.txt").string();
  std::filesystem::create_directories(dir_.Path() / "out");
  // The file exists beforehand, so the write has to replace its content; leftover text would spoil
  // the JSON read back below.
  std::ofstream(path) << "old content";
  ASSERT_TRUE(BundleManifest::WriteMainfest(path, m));
  bool ok = false;
  auto back = BundleManifest::ReadMainfest(path, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->Get("k1")->deps, (std::vector<std::string>{"k2"}));
  EXPECT_EQ(back->Get("k2")->path, "two.ab");
  // Under a plain file no folder can be made.
  EXPECT_FALSE(BundleManifest::WriteMainfest(path + "/m.txt", m));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "cannot write"));
}

std::string Encode(const BundleInfo& info) {
  std::string out;
  {
    // The inner scope matters: the coded stream hands its unused buffer space back when destroyed,
    // so the string has its true length only after the block ends.
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::CodedOutputStream coded(&raw);
    info.Encode(&coded);
  }
  return out;
}

bool Decode(const std::string& bytes, BundleInfo& info) {
  google::protobuf::io::CodedInputStream coded(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
  return info.Decode(&coded);
}

TEST(BundleInfoCoding, RoundTripAndAppendingDecode) {
  BundleInfo info{"p.ab", {"k1", "k2"}};
  std::string bytes = Encode(info);
  // Each field is a tag, a length and the text. The tag is the field number times 8 plus wire type
  // 2, so path (field 1) gives 0x0a and each dependency (field 2) gives 0x12.
  EXPECT_EQ(bytes, std::string("\x0a\x04p.ab\x12\x02k1\x12\x02k2"));

  BundleInfo back;
  ASSERT_TRUE(Decode(bytes, back));
  EXPECT_EQ(back.path, "p.ab");
  EXPECT_EQ(back.deps, (std::vector<std::string>{"k1", "k2"}));
  ASSERT_TRUE(Decode(bytes, back));  // a second decode keeps the path and appends the keys again
  EXPECT_EQ(back.path, "p.ab");
  EXPECT_EQ(back.deps, (std::vector<std::string>{"k1", "k2", "k1", "k2"}));

  EXPECT_EQ(Encode(BundleInfo{}), "");  // an empty path is not written
  // Unknown fields are skipped; a truncated field is an error.
  BundleInfo skipped;
  // Tag 0x18 is field 3 as a varint with value 5, which is stepped over before the path is read.
  ASSERT_TRUE(Decode(std::string("\x18\x05\x0a\x01x", 5), skipped));
  EXPECT_EQ(skipped.path, "x");
  BundleInfo truncated;
  // The length byte promises 9 bytes but only one follows, so the decode must fail.
  EXPECT_FALSE(Decode(std::string("\x0a\x09p", 3), truncated));
}

}  // namespace
