#include "content/sprite_manager.h"

#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using content_test::ManifestJson;
using engine::LogLevel;
using engine::Time;

class SpriteManagerTest : public ContentTest {
 protected:
  void Atlases(bool headLoads = true) {
    MakeAtlasBundle("card.ab", "card", {"card_1", "card_2"});
    if (headLoads) MakeAtlasBundle("head.ab", "head", {"head_1", "card_2"});  // one name taken twice
    MakeAtlasBundle("item.ab", "item", {"item_1"});
    UseManifest(ManifestJson({{"Assets/ResourcesAb/Icon/card", "card.ab"},
                              {"Assets/ResourcesAb/Icon/head", "head.ab"},
                              {"Assets/ResourcesAb/Icon/item", "item.ab"}}));
  }
  int finished = 0;
  std::int64_t finishedAt = -1;
  engine::Action Finish() {
    return [this] {
      ++finished;
      finishedAt = Time::FrameCount();
    };
  }
};

TEST_F(SpriteManagerTest, TheCallbackRunsOnceAfterTheThirdAtlas) {
  Atlases();
  SpriteManager* sprites = SpriteManager::Instance();
  EXPECT_EQ(SpriteManager::Instance(), sprites);
  sprites->LoadSprites(Finish());
  EXPECT_EQ(finished, 0);
  // Callbacks added after the manager's run right after its handler: they tell the order.
  std::vector<std::string> handled;
  std::vector<std::shared_ptr<AssetOperation>> ops;
  for (auto key : SpriteManager::kAtlasKeys) {
    ops.push_back(Rm().LoadAssetAsync(std::string(key), nullptr,
                                      [&](std::shared_ptr<AssetOperation> op) { handled.push_back(op->url); }));
  }
  std::int64_t allLoadedAt = -1;
  ASSERT_TRUE(FramesUntil([&] {
    bool all = std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op->loadState() == LoadState::Loaded; });
    if (allLoadedAt < 0 && all) allLoadedAt = Time::FrameCount();
    return finished > 0;
  }));
  EXPECT_EQ(finishedAt, allLoadedAt);  // in the update that handled the last one, not later
  Frames(3);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(sprites->IconNum(), 0);
  ASSERT_EQ(handled.size(), 3u);

  for (const char* name : {"card_1", "card_2", "head_1", "item_1"}) {
    engine::Sprite* s = sprites->GetSpriteByName(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->Name(), name);
  }
  // The atlas whose completion came first keeps a shared name; the duplicate is named once.
  bool cardFirst = std::find(handled.begin(), handled.end(), "Assets/ResourcesAb/Icon/card") <
                   std::find(handled.begin(), handled.end(), "Assets/ResourcesAb/Icon/head");
  EXPECT_EQ(sprites->GetSpriteByName("card_2")->GetTexture()->Name(), cardFirst ? "card" : "head");
  EXPECT_EQ(log_.Messages(LogLevel::Error), std::vector<std::string>{"Icon 图片重名---->card_2"});
  // Textures and atlases are not sprites.
  EXPECT_EQ(sprites->GetSpriteByName("card"), nullptr);
  log_.Clear();
  EXPECT_EQ(sprites->GetSpriteByName(""), nullptr);
  EXPECT_EQ(sprites->GetSpriteByName("nobody"), nullptr);
  EXPECT_EQ(log_.Entries().size(), 0u);

  // A second call has its own callback, which runs once too; the sprites already registered are
  // not duplicates of themselves.
  int second = 0;
  sprites->LoadSprites([&] { ++second; });
  Frames(3);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(log_.Messages(LogLevel::Error), std::vector<std::string>{"Icon 图片重名---->card_2"});
}

TEST_F(SpriteManagerTest, AnAtlasThatFailsIsReportedAndTheCallbackStillRuns) {
  Atlases(/*headLoads=*/false);  // head.ab is missing
  SpriteManager::Instance()->LoadSprites(Finish());
  ASSERT_TRUE(FramesUntil([&] { return finished > 0; }));
  Frames(3);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "加载图集出错： Assets/ResourcesAb/Icon/head"));
  EXPECT_NE(SpriteManager::Instance()->GetSpriteByName("item_1"), nullptr);
  EXPECT_EQ(SpriteManager::Instance()->GetSpriteByName("head_1"), nullptr);
}

TEST_F(SpriteManagerTest, WithoutTheAssetCacheEveryAtlasFailsAndTheCallbackRuns) {
  engine::Destroy(Rm().GetGameObject());
  Frame();
  ASSERT_EQ(ResourceManager::Instance(), nullptr);
  SpriteManager::Instance()->LoadSprites(Finish());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(log_.Messages(LogLevel::Error).size(), 6u);  // the missing cache, and the atlas, per atlas
}

TEST_F(SpriteManagerTest, EachRunHasItsOwnInstance) {
  SpriteManager* first = SpriteManager::Instance();
  Restart();
  EXPECT_NE(SpriteManager::Instance(), nullptr);
  EXPECT_EQ(SpriteManager::Instance()->IconNum(), 3);
  (void)first;
}

}  // namespace
