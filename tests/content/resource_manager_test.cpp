// The asset cache: shared loads, when callbacks run, callbacks that ask for more while the cache
// walks its operations, the synchronous path, the sweep, and loading without bundles.

#include "content/resource_manager.h"

#include <fstream>

#include "engine/assets/asset.h"
#include "engine/assets/resources.h"
#include "engine/core/engine.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using content_test::ManifestEntry;
using content_test::ManifestJson;
using engine::LogLevel;
using engine::Time;

class AssetCacheTest : public ContentTest {
 protected:
  void SetUp() override {
    for (const char* n : {"a", "b", "c", "d"}) MakeTextBundle(std::string(n) + ".ab", {n});
    UseManifest(ManifestJson({{"k/a", "a.ab", {"k/b"}}, {"k/b", "b.ab", {"k/c"}}, {"k/c", "c.ab"},
                              {"k/d", "d.ab"}, {"k/ghost", "d.ab"}, {"k/nokey", "nofile.ab"}}));
  }
  // A callback that appends its name and the frame it ran in.
  ResourceManager::Callback Note(std::string name) {
    return [this, name](std::shared_ptr<AssetOperation>) { calls.push_back({name, Time::FrameCount()}); };
  }
  int CountOf(const std::string& name) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == name; }));
  }
  std::int64_t FrameOf(const std::string& name) const {
    for (const auto& c : calls) {
      if (c.first == name) return c.second;
    }
    return -1;
  }
  std::shared_ptr<AssetOperation> LoadNow(const std::string& key) {
    auto op = Rm().LoadAssetAsync(key, nullptr, Note("load " + key));
    EXPECT_TRUE(FramesUntil([&] { return CountOf("load " + key) == 1; })) << key;
    return op;
  }

  std::vector<std::pair<std::string, std::int64_t>> calls;
};

TEST_F(AssetCacheTest, CallbacksRunInTheUpdateThatPollsTheLoadDone) {
  auto first = Rm().LoadAssetAsync("k/a", nullptr, Note("first"));
  auto second = Rm().LoadAssetAsync("k/a", engine::TypeRegistry::Get().Of<engine::AudioClip>(), Note("second"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_TRUE(calls.empty());  // never inside the request

  std::int64_t loadedAt = -1;
  ASSERT_TRUE(FramesUntil([&] {
    if (!calls.empty()) return true;
    if (loadedAt < 0 && first->loadState() == LoadState::Loaded) loadedAt = Time::FrameCount();
    return false;
  }));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, "first");
  EXPECT_EQ(calls[1].first, "second");
  EXPECT_EQ(calls[0].second, calls[1].second);
  EXPECT_EQ(calls[0].second, Time::FrameCount());  // the update in which it became loaded
  EXPECT_EQ(loadedAt, -1);                          // not loaded at the end of any earlier frame
  auto* text = dynamic_cast<engine::TextAsset*>(first->asset());
  ASSERT_NE(text, nullptr);  // the type of the first request counts
  EXPECT_EQ(text->Text(), "text of a");
  ASSERT_TRUE(first->assets());
  EXPECT_EQ(first->assets()->size(), 1u);

  // A later request for the loaded key: its callback in the first update after the request only.
  auto third = Rm().LoadAssetAsync("k/a", nullptr, Note("third"));
  EXPECT_EQ(third, first);
  EXPECT_TRUE(first->delayOneFrameCallback());
  EXPECT_EQ(CountOf("third"), 0);
  Frame();
  EXPECT_EQ(CountOf("third"), 1);
  EXPECT_EQ(FrameOf("third"), Time::FrameCount());
  Frames(2);
  EXPECT_EQ(calls.size(), 3u);  // none ran again
}

TEST_F(AssetCacheTest, ARoutineCanAwaitAnOperation) {
  struct Waiter : engine::Component {};
  auto* waiter = engine::GameObject::Create("w")->AddComponent<Waiter>();
  auto op = Rm().LoadAssetAsync("k/d", nullptr);
  bool resumed = false;
  waiter->StartCoroutine([](std::shared_ptr<AssetOperation> o, bool& flag) -> engine::Routine {
    co_await o;
    flag = o->asset() != nullptr;
  }(op, resumed));
  ASSERT_TRUE(FramesUntil([&] { return resumed; }));
}

TEST_F(AssetCacheTest, CallbacksThatAskForMoreWhileTheCacheWalksAreNeitherLostNorRunEarly) {
  auto a = LoadNow("k/a");
  auto d = LoadNow("k/d");
  calls.clear();
  std::shared_ptr<AssetOperation> c;
  // Both delayed callbacks run in the next update, in this order.
  Rm().LoadAssetAsync("k/a", nullptr, [&](std::shared_ptr<AssetOperation> op) {
    calls.push_back({"a again", Time::FrameCount()});
    Rm().LoadAssetAsync("k/a", nullptr, Note("a from its own callback"));
    Rm().LoadAssetAsync("k/d", nullptr, Note("d from a's callback"));  // d comes later in this walk
    c = Rm().LoadAssetAsync("k/c", nullptr, Note("c, new"));
  });
  Rm().LoadAssetAsync("k/d", nullptr, Note("d again"));
  Frame();
  const std::int64_t n = Time::FrameCount();
  EXPECT_EQ(FrameOf("a again"), n);
  EXPECT_EQ(FrameOf("d again"), n);
  EXPECT_EQ(CountOf("a from its own callback"), 0);
  EXPECT_EQ(CountOf("d from a's callback"), 0);
  Frame();
  EXPECT_EQ(FrameOf("a from its own callback"), n + 1);
  EXPECT_EQ(FrameOf("d from a's callback"), n + 1);
  ASSERT_TRUE(FramesUntil([&] { return CountOf("c, new") == 1; }));
  Frames(2);
  for (const char* name : {"a again", "d again", "a from its own callback", "d from a's callback", "c, new"}) {
    EXPECT_EQ(CountOf(name), 1) << name;
  }
  EXPECT_EQ(a->RefCount(), 3);
  EXPECT_EQ(d->RefCount(), 3);
}

TEST_F(AssetCacheTest, AnOperationSweptInAWalkStaysWhenACallbackAsksForItAgain) {
  auto d = LoadNow("k/d");  // polled before "k/c" in every walk
  auto c = LoadNow("k/c");
  calls.clear();
  Rm().UnloadAsset(d.get());  // done and unreferenced: swept by the next walk...
  Rm().LoadAssetAsync("k/c", nullptr, [&](std::shared_ptr<AssetOperation>) {
    Rm().LoadAssetAsync("k/d", nullptr, Note("d"));  // ...which this callback runs in
  });
  Frame();
  EXPECT_EQ(Rm().Find("k/d"), d);
  Frame();
  EXPECT_EQ(CountOf("d"), 1);
  EXPECT_NE(d->asset(), nullptr);  // still loaded
  EXPECT_EQ(d->RefCount(), 1);
}

TEST_F(AssetCacheTest, ACallbackThatRaisesIsLoggedAndTheOthersStillRun) {
  auto op = Rm().LoadAssetAsync("k/d", nullptr, [](std::shared_ptr<AssetOperation>) {
    throw std::runtime_error("callback failed");
  });
  Rm().LoadAssetAsync("k/d", nullptr, Note("after"));
  ASSERT_TRUE(FramesUntil([&] { return CountOf("after") == 1; }));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "callback failed"));
  // Released twice it is still swept, once.
  Rm().UnloadAsset(op.get());
  Rm().UnloadAsset(op.get());
  Rm().UnloadAsset(op.get());
  EXPECT_EQ(op->RefCount(), -1);
  Frame();
  EXPECT_EQ(Rm().Find("k/d"), nullptr);
  EXPECT_EQ(op->loadState(), LoadState::Unload);
}

TEST_F(AssetCacheTest, AnOperationReleasedWhileLoadingCompletesAndIsSweptInThatUpdate) {
  std::int64_t ranAt = -1;
  bool cachedWhenCalled = false;
  auto op = Rm().LoadAssetAsync("k/d", nullptr, [&](std::shared_ptr<AssetOperation> o) {
    ranAt = Time::FrameCount();
    cachedWhenCalled = Rm().Find("k/d") == o;
  });
  Rm().UnloadAsset(op.get());
  ASSERT_TRUE(FramesUntil([&] { return ranAt >= 0; }));
  EXPECT_TRUE(cachedWhenCalled);
  EXPECT_EQ(Rm().Find("k/d"), nullptr);  // removed in the same update
  EXPECT_EQ(op->loadState(), LoadState::Unload);
}

TEST_F(AssetCacheTest, EdgeResults) {
  EXPECT_EQ(Rm().LoadAssetAsync("", nullptr, Note("never")), nullptr);
  auto ghost = LoadNow("k/ghost");  // its bundle loads, but holds no "ghost"
  EXPECT_EQ(ghost->loadState(), LoadState::Loaded);
  EXPECT_EQ(ghost->asset(), nullptr);
  EXPECT_EQ(ghost->error(), "");
  EXPECT_TRUE(ghost->assets());
  Frames(2);
  EXPECT_EQ(CountOf("never"), 0);
}

TEST_F(AssetCacheTest, SynchronousRequestsLoadEverythingBeforeReturning) {
  auto a = Rm().LoadAssetAsync("k/a", nullptr, Note("sync"), true);
  EXPECT_EQ(a->loadState(), LoadState::Loaded);
  ASSERT_NE(a->asset(), nullptr);
  EXPECT_EQ(a->asset()->Name(), "a");
  ASSERT_TRUE(a->assets());
  // The dependency of the dependency is loaded too.
  ASSERT_NE(BundleManager::Find("k/c"), nullptr);
  EXPECT_NE(BundleManager::Find("k/c")->assetBundle(), nullptr);
  EXPECT_TRUE(calls.empty());
  Frame();
  EXPECT_EQ(CountOf("sync"), 1);

  // Again: the same operation, loaded.
  auto again = Rm().LoadAssetAsync("k/a", nullptr, Note("sync again"), true);
  EXPECT_EQ(again, a);
  Frame();
  EXPECT_EQ(CountOf("sync again"), 1);

  // An asynchronous request reaching the bundles made on this path completes, with no second open.
  auto b = Rm().LoadAssetAsync("k/b", nullptr, Note("b"));
  ASSERT_TRUE(FramesUntil([&] { return CountOf("b") == 1; }));
  EXPECT_NE(b->asset(), nullptr);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "already loaded"));

  // Released, the bundles of the synchronous path are swept like the others.
  for (int i = 0; i < 2; ++i) Rm().UnloadAsset(a.get());
  Rm().UnloadAsset(b.get());
  Frames(5);
  EXPECT_EQ(BundleManager::RegisteredCount(), 0u);
}

TEST_F(AssetCacheTest, ASynchronousRequestWaitsForABundleThatIsLoadingAsynchronously) {
  auto c = Rm().LoadAssetAsync("k/c", nullptr, Note("c"));
  Frame();  // "k/c" starts loading
  ASSERT_EQ(BundleManager::Find("k/c")->loadState(), LoadState::LoadAssetBundle);
  auto b = Rm().LoadAssetAsync("k/b", nullptr, Note("b"), true);  // needs "k/c"
  EXPECT_NE(b->loadState(), LoadState::Loaded);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "loading asynchronously"));
  ASSERT_TRUE(FramesUntil([&] { return CountOf("b") == 1 && CountOf("c") == 1; }));
  EXPECT_NE(b->asset(), nullptr);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "already loaded"));

  // A cached operation that is still loading is given as it is, whatever the flag says.
  auto d = Rm().LoadAssetAsync("k/d", nullptr, Note("d"));
  EXPECT_EQ(Rm().LoadAssetAsync("k/d", nullptr, nullptr, true), d);
  EXPECT_EQ(d->asset(), nullptr);
}

TEST_F(AssetCacheTest, ASynchronousRequestForAKeyThatCannotLoadEndsWithItsError) {
  std::shared_ptr<AssetOperation> seen;
  auto op = Rm().LoadAssetAsync("k/unknown", nullptr, [&](std::shared_ptr<AssetOperation> o) { seen = o; }, true);
  ASSERT_NE(op, nullptr);
  EXPECT_TRUE(op->isDone());
  EXPECT_NE(static_cast<BundleAssetOperation*>(op.get())->bundle->error(), "");
  auto missingFile = Rm().LoadAssetAsync("k/nokey", nullptr, nullptr, true);
  EXPECT_EQ(static_cast<BundleAssetOperation*>(missingFile.get())->bundle->error(), "unable to load assetBundle:k/nokey");
  Frame();
  EXPECT_EQ(seen, op);
}

// A bundle whose synchronous load fails ends its operation with the error: later requests for
// the key, synchronous or not, complete with that error instead of waiting for the rest of the run.
TEST_F(AssetCacheTest, ABundleThatFailsToLoadSynchronouslyFailsItsKeyForGood) {
  // A zip whose central directory declares 4 GB for its 26-byte index.
  const char* forged =
      "504b030414000000000000619a5d44f78d471a0000001a0000000a000000696e6465782e6a736f6e7b2276657273696f6e223a312c"
      "226f626a65637473223a5b5d7d504b0102140314000000000000619a5d44f78d471a000000f0ffffff0a00000000000000000000008001"
      "00000000696e6465782e6a736f6e504b0506000000000100010038000000420000000000";
  std::string bytes;
  for (const char* p = forged; p[0] && p[1]; p += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  std::ofstream(Packaged() / "forged.ab", std::ios::binary) << bytes;
  UseManifest(ManifestJson({{"k/forged", "forged.ab"}, {"other/d", "./d.ab"}, {"k/d", "d.ab"}}));

  auto sync = Rm().LoadAssetAsync("k/forged", nullptr, Note("sync"), true);
  ASSERT_NE(sync, nullptr);
  EXPECT_TRUE(sync->isDone());
  auto later = Rm().LoadAssetAsync("k/forged", nullptr, Note("later"));
  EXPECT_TRUE(FramesUntil([&] { return CountOf("later") == 1; }));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "more than the archive"));

  // Two spellings of one file open it once; both keys load.
  log_.Clear();
  LoadNow("k/d");
  auto same = LoadNow("other/d");
  EXPECT_NE(same->asset(), nullptr);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "already loaded")) << testing::PrintToString(log_.Messages(LogLevel::Error));
}

// Without bundles a key is a path in the shipped resources folder.
class EditorModeTest : public ContentTest {
 protected:
  void SetUp() override {
    ResourceManager::useBundleMode = false;
    oldRoot_ = engine::Resources::Root();
    auto root = dir_.Path() / "resources";
    std::filesystem::create_directories(root / "Assets" / "Text");
    std::ofstream(root / "Assets" / "Text" / "hello.txt") << "hi";
    engine::Resources::SetRoot(root.string());
  }
  void TearDown() override { engine::Resources::SetRoot(oldRoot_); }
  std::string oldRoot_;
};

TEST_F(EditorModeTest, KeysLoadFromTheResourcesFolderOrReportTheMissingFile) {
  std::vector<std::shared_ptr<AssetOperation>> seen;
  auto note = [&](std::shared_ptr<AssetOperation> op) { seen.push_back(op); };
  auto hello = Rm().LoadAssetAsync("Assets/Text/hello", nullptr, note);
  auto none = Rm().LoadAssetAsync("Assets/Text/none", nullptr, note);
  EXPECT_EQ(dynamic_cast<BundleAssetOperation*>(hello.get()), nullptr);
  EXPECT_EQ(hello->loadState(), LoadState::Loaded);
  ASSERT_NE(dynamic_cast<engine::TextAsset*>(hello->asset()), nullptr);
  EXPECT_EQ(none->error(), "error! file not exist:Assets/Text/none");
  EXPECT_TRUE(seen.empty());
  Frame();
  EXPECT_EQ(seen.size(), 2u);

  engine::Ref<engine::Object> text(hello->asset());
  Rm().UnloadAsset(hello.get());
  Frame();
  EXPECT_FALSE(text);  // unloaded through the engine
  EXPECT_TRUE(Rm().Initialize(ResourceManager::manifestFileName));
}

}  // namespace
