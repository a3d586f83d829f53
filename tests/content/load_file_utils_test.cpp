#include "content/load_file_utils.h"

#include <fstream>

#include "content/coroutine_starter.h"
#include "engine/core/game_object.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using engine::Bytes;
using engine::LogLevel;

class LoadFileUtilsTest : public ContentTest {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    auto path = dir_.Path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string Missing() const { return (dir_.Path() / "missing.txt").string(); }
  CoroutineStarter* AddStarter() { return engine::GameObject::Create("Starter")->AddComponent<CoroutineStarter>(); }
};

TEST_F(LoadFileUtilsTest, BlockingReadsOfLocalFiles) {
  std::string path = Write("a.txt", "\xEF\xBB\xBFhello");
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFile(path), "hello");  // the byte-order mark goes
  EXPECT_EQ(LoadFileUtils::LoadProtoOrLua(path), "hello");
  EXPECT_EQ(LoadFileUtils::LoadProtoOrLuaByte(path)->size(), 8u);  // bytes stay as they are
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFileByte(Write("empty", "")), Bytes{});
  // A file URI goes through a web request.
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFile("file://" + path), "hello");
}

TEST_F(LoadFileUtilsTest, AFailedBlockingReadIsToldApartFromAnEmptyFile) {
  // Bytes: none, never an empty array.
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFileByte(Missing()), std::nullopt);
  EXPECT_EQ(LoadFileUtils::LoadProtoOrLuaByte(Missing()), std::nullopt);
  // Text: the empty text, as its callers expect, with an error line that names the path.
  log_.Clear();
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFile(Missing()), "");
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot read '" + Missing() + "'"));
  // A relative path that is not a file here cannot be requested either.
  EXPECT_EQ(LoadFileUtils::LoadPersistOrStreamingAssetsFileByte("no/such/file"), std::nullopt);

  std::string why;
  EXPECT_EQ(LoadFileUtils::TryLoadPersistOrStreamingAssetsFile(Missing(), &why), std::nullopt);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(LoadFileUtils::TryLoadPersistOrStreamingAssetsFile(Write("empty", "")), std::string());
}

TEST_F(LoadFileUtilsTest, CallingBackReadOfALocalFileCallsBackBeforeReturning) {
  std::string path = Write("a.txt", "abc");
  std::vector<std::optional<std::string>> got;
  LoadFileUtils::LoadPersistOrStreamingAssetsString(path, [&](std::optional<std::string> t) { got.push_back(t); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "abc");

  // A callback that raises is logged and called a second time, with none.
  got.clear();
  log_.Clear();
  LoadFileUtils::LoadPersistOrStreamingAssetsString(path, [&](std::optional<std::string> t) {
    got.push_back(t);
    if (t) throw std::runtime_error("boom");
  });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], std::nullopt);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "boom"));
}

TEST_F(LoadFileUtilsTest, WebReadsRunOnTheCoroutineStarterAndReportFailures) {
  std::string path = Write("b.bin", "xyz");
  AddStarter();
  std::vector<std::optional<Bytes>> bytes;
  std::vector<std::optional<std::string>> texts;
  LoadFileUtils::LoadPersistOrStreamingAssetsBytes("file://" + path, [&](std::optional<Bytes> b) { bytes.push_back(b); });
  EXPECT_TRUE(LoadFileUtils::LoadStreamingAssetsString("file://" + Missing(),
                                                       [&](std::optional<std::string> t) { texts.push_back(t); }));
  EXPECT_TRUE(bytes.empty());  // a web read calls back on a later frame
  EXPECT_TRUE(texts.empty());
  Frames(2);
  ASSERT_EQ(bytes.size(), 1u);
  EXPECT_EQ(bytes[0], (Bytes{'x', 'y', 'z'}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::nullopt);  // a failed request is none, not the empty text
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot read 'file://" + Missing() + "': the file does not exist;"));
  for (const std::string& line : log_.Messages(LogLevel::Error)) {  // the cause is named once
    EXPECT_EQ(line.find("annot read", line.find("annot read") + 1), std::string::npos) << line;
  }

  // The routine can also be started by the caller.
  int calls = 0;
  CoroutineStarter::Instance()->StartCoroutine(LoadFileUtils::LoadStreamingAssetsBytesImpl(
      "file://" + path, [&](std::optional<Bytes> b) { calls += b && b->size() == 3; }));
  Frames(2);
  EXPECT_EQ(calls, 1);
}

// A read whose CoroutineStarter stops it (switched off, then destroyed) still calls back, once,
// with none.
TEST_F(LoadFileUtilsTest, AReadWhoseStarterIsDestroyedCallsBackOnceWithNone) {
  std::string path = Write("c.bin", "abc");
  CoroutineStarter* starter = AddStarter();
  std::vector<std::optional<std::string>> texts;
  EXPECT_TRUE(LoadFileUtils::LoadStreamingAssetsString("file://" + path,
                                                       [&](std::optional<std::string> t) { texts.push_back(t); }));
  starter->GetGameObject()->SetActive(false);  // its routines stop at once
  engine::Destroy(starter->GetGameObject());
  Frames(3);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::nullopt);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "was stopped before it finished"));
}

TEST_F(LoadFileUtilsTest, WithoutACoroutineStarter) {
  EXPECT_EQ(CoroutineStarter::Instance(), nullptr);
  // The reads that must call back do so with none, at once.
  int nones = 0;
  LoadFileUtils::LoadPersistOrStreamingAssetsBytes("file://" + Missing(), [&](std::optional<Bytes> b) { nones += !b; });
  LoadFileUtils::LoadPersistOrStreamingAssetsString("file://" + Missing(),
                                                    [&](std::optional<std::string> t) { nones += !t; });
  EXPECT_EQ(nones, 2);
  // The plain starters report it and never call back.
  log_.Clear();
  int calls = 0;
  EXPECT_FALSE(LoadFileUtils::LoadStreamingAssetsBytes("file:///x", [&](std::optional<Bytes>) { ++calls; }));
  Frames(2);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no CoroutineStarter"));
}

TEST_F(LoadFileUtilsTest, CoroutineStarterInstanceFollowsTheScene) {
  CoroutineStarter* first = AddStarter();
  EXPECT_EQ(CoroutineStarter::Instance(), first);
  engine::Destroy(first->GetGameObject());
  Frame();
  EXPECT_EQ(CoroutineStarter::Instance(), nullptr);
  CoroutineStarter* second = AddStarter();
  EXPECT_EQ(CoroutineStarter::Instance(), second);
}

}  // namespace
