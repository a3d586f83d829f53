/*
 * Fetches one asset through engine::Resources within a single call and passes the operation to its
 * completion callbacks. Load stores either the asset with its companion objects or an error text;
 * Update then polls isDone and empties the callback list through RunCompleted. The base operation
 * counts as done even before Load, so Load must come before the first Update if callbacks are to
 * see the asset. BundleOperation overrides the loading calls and isDone but keeps this Update and
 * callback handling.
 */
#include "content/asset_operation.h"

#include "content/resource_manager.h"
#include "engine/assets/asset.h"
#include "engine/assets/prefab.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"

// ---------------------------------------------------------------------------------------------
// CompletedCallbacks

bool CompletedCallbacks::Remove(const Callback& cb) {
  for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
    if (*it == cb) {
      // A reverse iterator's base() points one element further on, so it is advanced first to make
      // erase hit the match itself.
      list_.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

CompletedCallbacks::Callback CompletedCallbacks::Combined() const {
  if (list_.empty()) return {};
  if (list_.size() == 1) return list_.front();
  // The list is captured by copy, so later additions or removals don't change the combined
  // callback. Nothing is caught here: an exception from one callback skips those after it, unlike
  // in RunCompleted.
  return Callback([callbacks = list_](std::shared_ptr<AssetOperation> op) {
    for (const auto& cb : callbacks) cb(op);
  });
}

// ---------------------------------------------------------------------------------------------
// AssetOperation

bool AssetOperation::isDone() { return true; }

float AssetOperation::progress() { return 1.0f; }

// Assigns rather than only sets: a call before the operation is Loaded leaves the flag false, and
// the callbacks then run by the ordinary path in Update.
void AssetOperation::DelayAsync() { delayOneFrameCallback_ = loadState_ == LoadState::Loaded; }

namespace {

// The asset and the objects that come with it, in the order a bundle lists them (an atlas, its
// texture, then its sprites).
std::shared_ptr<const AssetOperation::ObjectList> ObjectsOf(engine::Asset* asset) {
  auto out = std::make_shared<AssetOperation::ObjectList>();
  out->emplace_back(asset);
  if (auto* atlas = dynamic_cast<engine::SpriteAtlas*>(asset)) {
    if (engine::Texture2D* texture = atlas->GetTexture()) out->emplace_back(texture);
    for (engine::Sprite* s : atlas->GetSprites()) out->emplace_back(s);
  }
  return out;
}

}  // namespace

void AssetOperation::Load() {
  if (asset() || assets_) return;
  // Without bundles the key is a path in the shipped resources folder.
  const engine::TypeInfo* type = assetType ? assetType : engine::TypeRegistry::Get().Of<engine::Asset>();
  engine::Asset* found = type ? engine::Resources::Load(url, *type) : engine::Resources::Load(url);
  if (!found) {
    // The state stays Init on this path, yet the base isDone is true, so the next Update still
    // runs the callbacks, with a null asset.
    error("error! file not exist:" + url);
    return;
  }
  SetAsset(found);
  SetAssets(ObjectsOf(found));
  SetLoadState(LoadState::Loaded);
}

// The qualified call bypasses any override of Load in a subclass.
void AssetOperation::LoadSync() { AssetOperation::Load(); }

void AssetOperation::Unload() {
  engine::Object* a = asset();
  if (!a) return;
  // In bundle mode, and for prefabs, only this operation's reference is dropped.
  if (!ResourceManager::useBundleMode && !dynamic_cast<engine::Prefab*>(a)) {
    if (auto* loaded = dynamic_cast<engine::Asset*>(a)) engine::Resources::UnloadAsset(loaded);
  }
  SetAsset(nullptr);
  completed.Clear();
}

void AssetOperation::RunCompleted() {
  // Taking the list first means each callback runs once, and ones added meanwhile land in the
  // emptied list.
  std::vector<Callback> callbacks = completed.Take();
  if (callbacks.empty()) return;
  // Holds the operation alive while callbacks drop their references; null if no shared_ptr owns
  // it.
  std::shared_ptr<AssetOperation> self = weak_from_this().lock();
  for (const Callback& cb : callbacks) {
    try {
      cb(self);
    } catch (...) {
      engine::Log::Exception(std::current_exception(),
                             engine::Format("the completion callback of the load of '{0}'", url));
    }
  }
}

bool AssetOperation::Update() {
  bool ranDelayed = false;
  if (delayOneFrameCallback_) {
    // Cleared first: a callback that asks for this key again sets it anew for the next update.
    delayOneFrameCallback_ = false;
    RunCompleted();
    ranDelayed = true;
  }
  // Polled before the callbacks because an override may store the result here, as
  // BundleOperation's does.
  if (!isDone()) return true;
  // After delayed callbacks the list holds only callbacks added while they ran; those wait.
  if (!ranDelayed) RunCompleted();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_ENUM(LoadState, "LoadState") {
  e.Value("Init", LoadState::Init);
  e.Value("LoadAssetBundle", LoadState::LoadAssetBundle);
  e.Value("LoadAsset", LoadState::LoadAsset);
  e.Value("Loaded", LoadState::Loaded);
  e.Value("Unload", LoadState::Unload);
}

ENGINE_REGISTER_CLASS(AssetOperation, "AssetOperation") {
  c.Constructor<>();
  c.Method("MoveNext", &AssetOperation::MoveNext);
  c.Method("Reset", &AssetOperation::Reset);
  c.Field("assetType", &AssetOperation::assetType);
  c.Property("url", [](AssetOperation& self) { return self.url; },
             [](AssetOperation& self, std::string url) { self.url = std::move(url); });
  c.Property("asset", [](AssetOperation& self) { return self.asset(); });
  c.Property("assets", [](AssetOperation& self) -> std::optional<AssetOperation::ObjectList> {
    if (!self.assets()) return std::nullopt;
    return *self.assets();
  });
  c.Property("loadState", [](AssetOperation& self) { return self.loadState(); });
  c.Property("delayOneFrameCallback", [](AssetOperation& self) { return self.delayOneFrameCallback(); });
  c.Property("isDone", [](AssetOperation& self) { return self.isDone(); });
  c.Property("progress", [](AssetOperation& self) { return self.progress(); });
  c.Property("error", [](AssetOperation& self) -> std::optional<std::string> {
    if (self.error().empty()) return std::nullopt;
    return self.error();
  });
  c.Property("Current", [](AssetOperation& self) { return self.Current(); });
  // Reading merges the callbacks into one and writing replaces them all, so writing back a value
  // read from three leaves a single entry.
  c.Property("completed", [](AssetOperation& self) { return self.completed.Combined(); },
             [](AssetOperation& self, AssetOperation::Callback cb) { self.completed.Set(std::move(cb)); });
}
