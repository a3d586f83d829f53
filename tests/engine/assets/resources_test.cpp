/*
 * Checks how Resources turns a path and a requested type into an asset, and when loaded assets go
 * away. The fixture writes a small resource folder into the test's own directory and points the
 * global root at it; each test then loads by path and compares pointers or contents. Ref variables
 * serve as probes: they turn false once their asset is destroyed, so a test can look at them after
 * an unload.
 */
#include "engine/assets/resources.h"

#include <gtest/gtest.h>

#include "engine/assets/asset.h"
#include "engine/assets/prefab.h"
#include "engine/core/game_object.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;
namespace fx = asset_fixtures;
namespace fs = std::filesystem;

// Gives the unused-asset sweep something in the scene to follow: one direct reference and one
// inside a list.
class IconHolder : public Component {
 public:
  Ref<Sprite> icon;
  std::vector<Ref<Asset>> extras;
};

}  // namespace

ENGINE_REGISTER_CLASS(IconHolder, "Tests.Resources.IconHolder") {
  c.Base<engine::Component>().Factory();
  c.Field("icon", &IconHolder::icon);
  c.Field("extras", &IconHolder::extras);
}

namespace {

class ResourcesTest : public testing_support::EngineTest {
 protected:
  ResourcesTest() {
    root_ = dir_.Path() / "res";
    fx::WritePng(root_ / "Icon/card.png", 20, 10);
    // Shares its stem with card.png, so "Icon/card" matches two files and the requested type
    // decides between them. The texture name is relative to the atlas's own folder.
    fx::WriteFile(root_ / "Icon/card.atlas", R"({"texture": "card.png", "sprites": [{"name": "a", "rect": [0, 0, 5, 5]}]})");
    fx::WriteFile(root_ / "Text/readme.txt", "read me");
    fx::WriteFile(root_ / "Text/other.json", "{}");
    fx::WriteBytes(root_ / "Sounds/beep.wav", fx::Wav(0.5));
    fx::WriteFile(root_ / "Prefabs/Box.prefab", R"({"objects": [{"name": "Box"}]})");
    // Lies beside the root and really exists, so a null result for "../outside" comes from the
    // path rule and not from an absent file.
    fx::WriteFile(dir_.Path() / "outside.txt", "outside");
    Resources::SetRoot(root_.string());
  }
  // The root is global and outlives the test, so it is put back for whatever runs next.
  ~ResourcesTest() override { Resources::SetRoot("data/resources/"); }

  fs::path root_;
};

TEST_F(ResourcesTest, LoadsEachKindByPathWithOrWithoutExtension) {
  auto* texture = Resources::Load<Texture2D>("Icon/card");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 20);
  EXPECT_EQ(texture->Height(), 10);
  // A plain image also loads as a sprite that covers all of it and shares the texture object
  // already loaded.
  auto* sprite = Resources::Load<Sprite>("Icon/card.png");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetTexture(), texture);
  EXPECT_EQ(sprite->TextureRect(), (Rect{0, 0, 20, 10}));
  auto* atlas = Resources::Load<SpriteAtlas>("Icon/card");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetTexture(), texture) << "the atlas uses the texture of its image file";
  ASSERT_NE(atlas->GetSprite("a"), nullptr);
  // The file measures y from the top and the sprite from the bottom: with height 10, a 5 high rect
  // at 0 starts at 10 - 0 - 5 = 5.
  EXPECT_EQ(atlas->GetSprite("a")->TextureRect(), (Rect{0, 5, 5, 5}));
  // card.atlas sorts before card.png.
  EXPECT_EQ(Resources::Load("Icon/card"), atlas) << "untyped: the first candidate in file-name order";

  auto* readme = Resources::Load<TextAsset>("Text/readme");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->Text(), "read me");
  EXPECT_EQ(Resources::Load<TextAsset>("Text/readme.txt"), readme);
  auto* beep = Resources::Load<AudioClip>("Sounds/beep");
  ASSERT_NE(beep, nullptr);
  EXPECT_FLOAT_EQ(beep->Length(), 0.5f);
  auto* box = Resources::Load<Prefab>("Prefabs/Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Document().RootName(0), "Box");

  EXPECT_EQ(Resources::Load<TextAsset>("Text/missing"), nullptr);
  // The file exists but cannot give a sprite; that too is a quiet null.
  EXPECT_EQ(Resources::Load<Sprite>("Text/readme"), nullptr);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u) << "an absent resource is not an error";
}

TEST_F(ResourcesTest, PathsThatLeaveTheFolderAreNotFound) {
  const std::string absolute = (root_ / "Text/readme.txt").string();
  // Dot segments are refused even where the path would end up inside the folder again, as in
  // "Text/../Text/readme". An absolute path to an existing resource is refused as well.
  for (const std::string& path : {std::string("../outside"), std::string("../outside.txt"), absolute,
                                  std::string("Text/../Text/readme"), std::string("./Text/readme"), std::string("")}) {
    EXPECT_EQ(Resources::Load(path), nullptr) << path;
  }
}

TEST_F(ResourcesTest, ABrokenFileIsLoggedAndGivesNone) {
  fx::WriteFile(root_ / "Icon/broken.png", "not an image");
  EXPECT_EQ(Resources::Load<Texture2D>("Icon/broken"), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Icon/broken.png"));
}

TEST_F(ResourcesTest, UnloadAssetDestroysOneAndAReloadMakesANewOne) {
  Ref<TextAsset> first(Resources::Load<TextAsset>("Text/readme"));
  ASSERT_TRUE(first);
  Resources::UnloadAsset(first.Get());
  EXPECT_FALSE(first);
  // Unloading null must be harmless.
  Resources::UnloadAsset(nullptr);
  Ref<TextAsset> second(Resources::Load<TextAsset>("Text/readme"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Text(), "read me");
}

TEST_F(ResourcesTest, UnloadUnusedKeepsWhatTheScenesReferTo) {
  GameObject* holder_object = GameObject::Create("holder");
  auto* holder = holder_object->AddComponent<IconHolder>();
  Ref<Sprite> icon(Resources::Load<Sprite>("Icon/card"));
  // The local Refs in this test do not keep anything alive; references held by components in the
  // scene do.
  Ref<Texture2D> icon_texture(icon->GetTexture());
  Ref<TextAsset> listed(Resources::Load<TextAsset>("Text/readme"));
  holder->icon = icon.Get();
  holder->extras = {Ref<Asset>(listed.Get())};
  // A component on an inactive child counts as well.
  GameObject* hidden = GameObject::Create("hidden");
  hidden->GetTransform()->SetParent(holder_object->GetTransform());
  hidden->SetActive(false);
  Ref<AudioClip> beep(Resources::Load<AudioClip>("Sounds/beep"));
  hidden->AddComponent<IconHolder>()->extras = {Ref<Asset>(beep.Get())};
  Ref<TextAsset> unused(Resources::Load<TextAsset>("Text/other"));
  // This atlas uses the same texture as the icon sprite, so the sweep has to drop the atlas and
  // still leave the texture.
  Ref<SpriteAtlas> unused_atlas(Resources::Load<SpriteAtlas>("Icon/card"));

  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(icon);
  EXPECT_TRUE(icon_texture) << "a sprite that stays keeps its texture";
  EXPECT_TRUE(listed);
  EXPECT_TRUE(beep);
  EXPECT_FALSE(unused);
  EXPECT_FALSE(unused_atlas);

  Destroy(holder_object);
  // The frame lets the destruction of the holder and its child complete before the sweep gathers
  // references.
  Frame();
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(icon);
  EXPECT_FALSE(icon_texture);
  EXPECT_FALSE(listed);
  EXPECT_FALSE(beep);
}

TEST_F(ResourcesTest, TheRootIsASetting) {
  // Loaded before the root changes, so the later load of the same path shows that an asset from
  // the old root is not handed out again.
  Ref<TextAsset> here(Resources::Load<TextAsset>("Text/readme"));
  fs::path other = dir_.Path() / "other";
  fx::WriteFile(other / "Text/readme.txt", "the other one");
  Resources::SetRoot(other.string());
  EXPECT_EQ(Resources::Root(), other.string());
  auto* there = Resources::Load<TextAsset>("Text/readme");
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->Text(), "the other one");
  // The new root has no Icon folder, and there is no fallback to the old one.
  EXPECT_EQ(Resources::Load<SpriteAtlas>("Icon/card"), nullptr);
}

}  // namespace
