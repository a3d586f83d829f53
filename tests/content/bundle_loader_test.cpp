// The bundle loader: pending loads, at most four in flight, reference counts across shared
// dependencies, cycles, the sweep one level per frame, and loads that cannot start.

#include "content/bundle_manager.h"
#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using content_test::ManifestEntry;
using content_test::ManifestJson;
using engine::LogLevel;

class BundleLoaderTest : public ContentTest {
 protected:
  // Keys "k/<name>" in bundles "<name>.ab", each holding the text asset <name>.
  void Bundles(const std::vector<ManifestEntry>& entries) {
    for (const auto& e : entries) {
      auto slash = e.key.rfind('/');
      MakeTextBundle(e.file, {e.key.substr(slash + 1)});
    }
    UseManifest(ManifestJson(entries));
  }
  static bool Loaded(const std::shared_ptr<BundleOperation>& op) { return op->loadState() == LoadState::Loaded; }
  std::shared_ptr<AssetOperation> Request(const std::string& key, int* done = nullptr) {
    return Rm().LoadAssetAsync(key, nullptr, [done](std::shared_ptr<AssetOperation>) {
      if (done) ++*done;
    });
  }
};

TEST_F(BundleLoaderTest, AtMostFourLoadsAreInFlight) {
  std::vector<ManifestEntry> entries;
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) entries.push_back({std::string("k/") + n, std::string(n) + ".ab"});
  Bundles(entries);
  std::vector<std::shared_ptr<BundleOperation>> ops;
  for (const auto& e : entries) ops.push_back(BundleManager::LoadBundleAsync(e.key));
  EXPECT_EQ(BundleManager::PendingCount(), 6u);

  Frame();  // the first four in pending order start
  EXPECT_EQ(BundleManager::LoadingCount(), 4u);
  EXPECT_EQ(BundleManager::PendingCount(), 2u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ops[i]->loadState() == LoadState::Init, i >= 4) << i;

  bool never_more = true;
  ASSERT_TRUE(FramesUntil([&] {
    never_more = never_more && BundleManager::LoadingCount() <= 4;
    return std::all_of(ops.begin(), ops.end(), Loaded);
  }));
  EXPECT_TRUE(never_more);
  for (const auto& op : ops) EXPECT_NE(op->assetBundle(), nullptr);
  Frame();  // a finished load leaves the loading list in the next update
  EXPECT_EQ(BundleManager::LoadingCount(), 0u);
}

TEST_F(BundleLoaderTest, TwoKeysWithFourDependenciesEachNeverLoadMoreThanFourFiles) {
  std::vector<ManifestEntry> entries = {{"k/x", "x.ab", {"k/d1", "k/d2", "k/d3", "k/d4"}},
                                        {"k/y", "y.ab", {"k/d5", "k/d6", "k/d7", "k/d8"}}};
  for (int i = 1; i <= 8; ++i) entries.push_back({"k/d" + std::to_string(i), "d" + std::to_string(i) + ".ab"});
  Bundles(entries);
  int done = 0;
  auto x = Request("k/x", &done);
  auto y = Request("k/y", &done);
  std::size_t most = 0;
  ASSERT_TRUE(FramesUntil([&] {
    most = std::max(most, BundleManager::LoadingCount());
    return done == 2;
  }));
  EXPECT_EQ(most, 4u);
  EXPECT_NE(x->asset(), nullptr);
  EXPECT_NE(y->asset(), nullptr);
  EXPECT_EQ(x->error(), "");
}

TEST_F(BundleLoaderTest, ASharedDependencyIsUnloadedAfterBothHolders) {
  Bundles({{"k/a", "a.ab", {"k/c"}}, {"k/b", "b.ab", {"k/c"}}, {"k/c", "c.ab"}});
  int done = 0;
  auto a = Request("k/a", &done);
  auto b = Request("k/b", &done);
  ASSERT_TRUE(FramesUntil([&] { return done == 2; }));
  auto c = BundleManager::Find("k/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->RefCount(), 2);
  // Registering a key again only retains it; its dependencies are not registered again.
  EXPECT_EQ(BundleManager::LoadBundleAsync("k/a"), BundleManager::Find("k/a"));
  EXPECT_EQ(c->RefCount(), 2);
  BundleManager::UnloadBundle(BundleManager::Find("k/a").get());

  engine::Ref<engine::Object> cAsset(c->assetBundle()->LoadAsset("c"));
  Rm().UnloadAsset(a.get());
  Frames(3);
  EXPECT_EQ(BundleManager::Find("k/a"), nullptr);
  EXPECT_EQ(c->RefCount(), 1);
  EXPECT_EQ(BundleManager::Find("k/c"), c);
  EXPECT_TRUE(cAsset);

  Rm().UnloadAsset(b.get());
  Frames(3);
  EXPECT_EQ(BundleManager::Find("k/c"), nullptr);
  EXPECT_EQ(c->loadState(), LoadState::Unload);
  EXPECT_FALSE(cAsset);  // the bundle went with its objects
}

TEST_F(BundleLoaderTest, AChainIsUnloadedOneLevelPerFrame) {
  Bundles({{"k/a", "a.ab", {"k/b"}}, {"k/b", "b.ab", {"k/c"}}, {"k/c", "c.ab"}});
  int done = 0;
  auto a = Request("k/a", &done);
  ASSERT_TRUE(FramesUntil([&] { return done == 1; }));
  engine::Ref<engine::Object> text(a->asset());
  ASSERT_TRUE(text);
  // The asset waits for its bundle's direct dependencies only; let the deepest one finish too, so
  // that each level is unloadable when its turn comes.
  ASSERT_TRUE(FramesUntil([&] {
    auto c = BundleManager::Find("k/c");
    return c && c->isDone();
  }));

  Rm().UnloadAsset(a.get());
  Frame();
  EXPECT_EQ(Rm().Find("k/a"), nullptr);
  EXPECT_EQ(BundleManager::Find("k/a"), nullptr);
  EXPECT_FALSE(text);
  EXPECT_NE(BundleManager::Find("k/b"), nullptr);
  Frame();
  EXPECT_EQ(BundleManager::Find("k/b"), nullptr);
  EXPECT_NE(BundleManager::Find("k/c"), nullptr);
  Frame();
  EXPECT_EQ(BundleManager::Find("k/c"), nullptr);
  EXPECT_EQ(BundleManager::RegisteredCount(), 0u);
}

TEST_F(BundleLoaderTest, BundlesInADependencyCycleLoadAndStay) {
  Bundles({{"k/x", "x.ab", {"k/y"}}, {"k/y", "y.ab", {"k/x"}}});
  int done = 0;
  auto x = Request("k/x", &done);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "dependency cycle"));
  ASSERT_TRUE(FramesUntil([&] { return done == 1; }));
  EXPECT_NE(x->asset(), nullptr);
  auto y = BundleManager::Find("k/y");
  ASSERT_NE(y, nullptr);
  EXPECT_TRUE(Loaded(y));

  Rm().UnloadAsset(x.get());
  Frames(5);
  EXPECT_EQ(Rm().Find("k/x"), nullptr);
  EXPECT_NE(BundleManager::Find("k/x"), nullptr);  // the two hold each other
  EXPECT_NE(BundleManager::Find("k/y"), nullptr);
  EXPECT_NE(y->assetBundle(), nullptr);
}

// A chain of dependencies far deeper than the native stack allows for a recursive walk
// registers and loads synchronously; every key shares one small bundle file.
TEST_F(BundleLoaderTest, AVeryLongDependencyChainRegistersAndLoads) {
  MakeTextBundle("chain.ab", {"c0"});
  const int n = 30000;
  std::string manifest = "{";
  for (int i = 0; i < n; ++i) {
    manifest += (i ? ",\"k/c" : "\"k/c") + std::to_string(i) + "\":{\"path\":\"chain.ab\",\"deps\":[" +
                (i + 1 < n ? "\"k/c" + std::to_string(i + 1) + "\"" : std::string()) + "]}";
  }
  UseManifest(manifest + "}");
  std::shared_ptr<AssetOperation> op;
  ASSERT_NO_FATAL_FAILURE(op = Rm().LoadAssetAsync("k/c0", nullptr, nullptr, true));
  EXPECT_EQ(BundleManager::RegisteredCount(), static_cast<std::size_t>(n));
  EXPECT_TRUE(Loaded(BundleManager::Find("k/c" + std::to_string(n - 1))));
  EXPECT_NE(op->asset(), nullptr);
}

TEST_F(BundleLoaderTest, PendingOperationsThatLeftInitDoNotBlockLaterLoads) {
  Bundles({{"k/p1", "p1.ab"}, {"k/p2", "p2.ab"}, {"k/p3", "p3.ab"}, {"k/p4", "p4.ab"}, {"k/q", "q.ab"}});
  for (const char* k : {"k/p1", "k/p2", "k/p3", "k/p4"}) BundleManager::LoadBundleAsync(k);
  // Loaded synchronously before the loader started them: they are no longer in Init.
  for (const char* k : {"k/p1", "k/p2", "k/p3", "k/p4"}) {
    auto op = Rm().LoadAssetAsync(k, nullptr, nullptr, true);
    EXPECT_EQ(op->loadState(), LoadState::Loaded) << k;
  }
  auto q = BundleManager::LoadBundleAsync("k/q");
  Frame();
  EXPECT_EQ(q->loadState(), LoadState::LoadAssetBundle);
  EXPECT_EQ(BundleManager::PendingCount(), 0u);
  ASSERT_TRUE(FramesUntil([&] { return Loaded(q); }));
  EXPECT_EQ(q->error(), "");
}

TEST_F(BundleLoaderTest, KeysThatCannotLoadFailTheirOperationAndTheOthersGoOn) {
  Bundles({{"k/a", "a.ab"}, {"k/b", "b.ab", {"k/missing"}}});
  std::map<std::string, std::shared_ptr<AssetOperation>> got;
  auto record = [&](std::shared_ptr<AssetOperation> op) { got[op->url] = op; };
  auto none = Rm().LoadAssetAsync("k/none", nullptr, record);  // not in the manifest
  auto b = Rm().LoadAssetAsync("k/b", nullptr, record);        // its dependency is not
  auto a = Rm().LoadAssetAsync("k/a", nullptr, record);
  ASSERT_TRUE(FramesUntil([&] { return got.size() == 3; }));

  auto* noneBundle = static_cast<BundleAssetOperation*>(none.get())->bundle.get();
  ASSERT_NE(noneBundle, nullptr);
  EXPECT_NE(noneBundle->error().find("not in the bundle manifest"), std::string::npos) << noneBundle->error();
  EXPECT_EQ(none->error(), "");
  EXPECT_EQ(none->asset(), nullptr);
  EXPECT_EQ(b->asset(), nullptr);
  EXPECT_NE(BundleManager::Find("k/missing")->error(), "");
  EXPECT_NE(a->asset(), nullptr);
  EXPECT_EQ(log_.Count(LogLevel::Exception), 0u);
  Frame();
  EXPECT_EQ(BundleManager::LoadingCount(), 0u);  // failed starts hold no loading place

  // Released, the failed operations are swept like the others.
  Rm().UnloadAsset(none.get());
  Rm().UnloadAsset(b.get());
  Frames(3);
  EXPECT_EQ(BundleManager::Find("k/none"), nullptr);
  EXPECT_EQ(BundleManager::Find("k/missing"), nullptr);
}

TEST_F(BundleLoaderTest, ABundleFileThatDoesNotLoadLeavesItsErrorOnTheBundleOperation) {
  UseManifest(ManifestJson({{"k/gone", "gone.ab"}}));
  std::shared_ptr<AssetOperation> seen;
  auto op = Rm().LoadAssetAsync("k/gone", nullptr, [&](std::shared_ptr<AssetOperation> o) { seen = o; });
  ASSERT_TRUE(FramesUntil([&] { return seen != nullptr; }));
  EXPECT_EQ(seen, op);
  EXPECT_EQ(op->error(), "");
  EXPECT_EQ(static_cast<BundleAssetOperation*>(op.get())->bundle->error(), "unable to load assetBundle:k/gone");
  EXPECT_EQ(op->asset(), nullptr);
}

TEST_F(BundleLoaderTest, AnOperationPolledWhileItsReadEndsIsDoneOnlyWithItsBundle) {
  // The read ends on another thread at any moment; the operation is polled as fast as it can be,
  // so in some trials the read ends in the middle of a poll.
  constexpr int kTrials = 8;
  std::string big(4 << 20, '\0');  // bytes that do not compress, so the file takes a while to read
  std::uint32_t x = 2463534242u;
  for (char& c : big) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::vector<ManifestEntry> entries;
  for (int i = 0; i < kTrials; ++i) {
    entries.push_back({"k/t" + std::to_string(i), "t" + std::to_string(i) + ".ab"});
    MakeBundle(entries.back().file, {{"t" + std::to_string(i) + ".txt", big}});
  }
  UseManifest(ManifestJson(entries));
  wait_for_background_work_ = false;
  int caughtInTheLoop = 0;
  for (const auto& e : entries) {
    std::shared_ptr<BundleOperation> op = BundleManager::LoadBundleAsync(e.key);
    Frames(2);  // started, and past the frame in which a read may not yet be seen
    bool polled = false;
    while (!op->isDone()) polled = true;
    if (!polled) continue;  // the read ended before the loop
    ++caughtInTheLoop;
    EXPECT_EQ(op->loadState(), LoadState::Loaded) << e.key;
    EXPECT_NE(op->assetBundle(), nullptr) << e.key;
  }
  EXPECT_GT(caughtInTheLoop, 0);
}

TEST_F(BundleLoaderTest, KeysNamingTheSameFileShareIt) {
  MakeTextBundle("pair.ab", {"one", "two"});
  UseManifest(ManifestJson({{"k/one", "pair.ab"}, {"k/two", "pair.ab"}}));
  int done = 0;
  auto one = Request("k/one", &done);
  auto two = Request("k/two", &done);
  ASSERT_TRUE(FramesUntil([&] { return done == 2; }));
  ASSERT_NE(one->asset(), nullptr);
  ASSERT_NE(two->asset(), nullptr);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "already loaded"));

  engine::Ref<engine::Object> twoAsset(two->asset());
  Rm().UnloadAsset(one.get());
  Frames(3);
  EXPECT_TRUE(twoAsset);  // the file stays open for the other key
  Rm().UnloadAsset(two.get());
  Frames(3);
  EXPECT_FALSE(twoAsset);
}

}  // namespace
