/*
 * Loads three icon atlases asynchronously and gathers their sprites in one table for lookup by
 * name. LoadSprites starts one load per key; each completion goes through LoadFinishCallBack,
 * which fills the table and counts down a Batch shared by the loads of that call. A lookup made
 * before the batch reaches zero can miss names.
 */
#include "content/sprite_manager.h"

#include <typeinfo>

#include "content/per_run.h"
#include "content/resource_manager.h"
#include "engine/core/log.h"

namespace {
struct SpriteManagerState {
  SpriteManager instance;
};
}  // namespace

SpriteManager* SpriteManager::Instance() { return &content_detail::PerRun<SpriteManagerState>().instance; }

void SpriteManager::LoadSprites(engine::Action callBack) {
  loadFinishCallBack = callBack;
  // The counter starts at 3, which covers the first call, so only later calls add to it: a second
  // call with two loads still open makes it 5.
  if (requested_) iconNum += static_cast<int>(kAtlasKeys.size());
  requested_ = true;
  auto batch = std::make_shared<Batch>();
  batch->callback = std::move(callBack);

  ResourceManager* resources = ResourceManager::Instance();
  const engine::TypeInfo* atlasType = engine::TypeRegistry::Get().Of<engine::SpriteAtlas>();
  // A completion can arrive after the manager is gone, so it goes through a Ref that is checked
  // first.
  engine::Ref<SpriteManager> self(this);
  for (std::string_view keyView : kAtlasKeys) {
    std::string key(keyView);
    if (!resources) {
      engine::Log::Error("SpriteManager.LoadSprites: there is no ResourceManager (the app is quitting?), so '" + key +
                         "' cannot be loaded.");
      // The third failure runs the caller's callback inside this very call; what it throws is
      // logged and does not reach the caller.
      try {
        LoadFinishCallBack(nullptr, batch, key);
      } catch (...) {
        engine::Log::Exception(std::current_exception(), "SpriteManager: the atlas callback");
      }
      continue;
    }
    resources->LoadAssetAsync(key, atlasType, AssetOperation::Callback([self, batch, key](std::shared_ptr<AssetOperation> op) {
      if (SpriteManager* manager = self.Get()) manager->LoadFinishCallBack(op, batch, key);
    }));
  }
}

void SpriteManager::LoadFinishCallBack(const std::shared_ptr<AssetOperation>& op, const std::shared_ptr<Batch>& batch,
                                       const std::string& key) {
  if (const AssetOperation::ObjectList* objects = op ? op->assets() : nullptr) {
    for (const engine::Ref<engine::Object>& ref : *objects) {
      engine::Object* object = ref.Get();
      if (!object || typeid(*object) != typeid(engine::Sprite)) continue;
      auto* sprite = static_cast<engine::Sprite*>(object);
      // The first live sprite keeps the name. The same sprite delivered again is silent; a
      // different one is logged and dropped.
      auto [it, added] = spriteDict.try_emplace(sprite->Name(), sprite);
      if (added || it->second.Get() == sprite) continue;
      if (!it->second) {  // the sprite first registered under that name is gone
        it->second = engine::Ref<engine::Sprite>(sprite);
        continue;
      }
      engine::Log::Error("Icon 图片重名---->" + sprite->Name());
    }
  } else {
    engine::Log::Error("加载图集出错： " + (op ? op->url : key));
  }
  // A failed load counts down too; otherwise one bad atlas would hold the callback back for good.
  --iconNum;
  if (--batch->remaining == 0 && batch->callback) {
    engine::Action callback = std::move(batch->callback);
    callback();
  }
}

engine::Sprite* SpriteManager::GetSpriteByName(const std::string& spriteName) const {
  if (spriteName.empty()) return nullptr;
  auto it = spriteDict.find(spriteName);
  return it == spriteDict.end() ? nullptr : it->second.Get();
}

ENGINE_REGISTER_CLASS(SpriteManager, "SpriteManager") {
  c.Constructor<>();
  c.StaticProperty("Instance", [] { return SpriteManager::Instance(); });
  c.Method("LoadSprites", [](SpriteManager& self, engine::Action cb) { self.LoadSprites(std::move(cb)); });
  c.Method("GetSpriteByName", [](SpriteManager& self, std::string name) { return self.GetSpriteByName(name); });
}
