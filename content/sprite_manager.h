#pragma once
// Every sprite of the app's three icon atlases (cards, heads, items) in one table by sprite name.
// The host fills it when it enters its play state and starts the scripts from the callback that
// runs once all three atlas loads have been handled, each loaded or failed.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "content/asset_operation.h"
#include "engine/assets/asset.h"
#include "engine/core/callback.h"
#include "engine/reflect/object.h"

class SpriteManager : public engine::Object {
 public:
  static constexpr std::array<std::string_view, 3> kAtlasKeys = {
      "Assets/ResourcesAb/Icon/card", "Assets/ResourcesAb/Icon/head", "Assets/ResourcesAb/Icon/item"};

  SpriteManager() = default;

  // The instance of this run, made on first use.
  static SpriteManager* Instance();

  // Asks the asset cache for the three atlases, in order, and returns at once. `callBack` runs
  // once, in the update in which the last of the three completions is handled. Each call has its
  // own three loads and its own callback (the atlases are cached, so a second call is quick).
  // Without an asset cache (ResourceManager is gone) every atlas counts as failed at once.
  void LoadSprites(engine::Action callBack);

  // None for an empty name or a name that is not registered.
  engine::Sprite* GetSpriteByName(const std::string& spriteName) const;

  // Atlas loads asked for and not yet handled.
  int IconNum() const { return iconNum; }

 private:
  struct Batch {
    int remaining = static_cast<int>(kAtlasKeys.size());
    engine::Action callback;
  };
  void LoadFinishCallBack(const std::shared_ptr<AssetOperation>& op, const std::shared_ptr<Batch>& batch,
                          const std::string& key);

  std::unordered_map<std::string, engine::Ref<engine::Sprite>> spriteDict;
  engine::Action loadFinishCallBack;
  int iconNum = static_cast<int>(kAtlasKeys.size());
  bool requested_ = false;
};
