#pragma once
// The asset cache: the one entry point through which the host, the services and the scripts load
// assets by key. One operation per key while somebody references it; late callers share a load
// that is running or finished; callbacks run on the main thread during the per-frame update; a
// sweep unloads operations whose count has dropped to zero.
//
// Per frame (Update):
//   1. every cached operation is polled (delayed callbacks, isDone, completion callbacks); one
//      that is done and unreferenced leaves the list;
//   2. the swept operations leave the cache and are unloaded (unless a callback asked for the
//      key again meanwhile: then the operation stays, loaded);
//   3. BundleManager::UpdateBundles runs.
// A callback never runs inside LoadAssetAsync; a request for a key that is already loaded gets
// its callback in the first update after the request. Requests made by callbacks during step 1
// (new keys, or the key being completed) are polled from the next update on.
//
// Bundle mode (useBundleMode, set by the host at start-up): each request is a
// BundleAssetOperation that loads the key's bundle and its dependencies through the bundle loader
// and then the asset named by the key's last path element. With it off, a request is a plain
// AssetOperation that loads the key from the shipped resources folder (engine::Resources).

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/asset_operation.h"
#include "content/bundle_manager.h"
#include "foundation/singleton.h"

namespace engine {
class AssetBundleRequest;
}

class BundleAssetOperation : public AssetOperation {
 public:
  BundleAssetOperation() = default;
  ~BundleAssetOperation() override;

  std::shared_ptr<BundleOperation> bundle;  // the bundle operation of the key

  bool isDone() override;
  void Load() override;
  // Loads the key's bundle, its dependencies (and theirs) and the asset before returning. When a
  // bundle it needs is being loaded asynchronously at that moment, that load is not repeated:
  // the operation then completes like an asynchronous one, once that load is done.
  void LoadSync() override;
  void Unload() override;

 private:
  // Loads the asset out of the loaded bundle at once.
  void LoadAssetNow();
  // An error on this operation, its bundle operation or one of that one's dependencies.
  bool HasFailed() const;
  std::shared_ptr<engine::AssetBundleRequest> _request;
};

class ResourceManager : public MonoSingleton<ResourceManager> {
 public:
  static inline const std::string manifestFileName = "manifest.txt";
  static inline bool useBundleMode = false;

  using Callback = AssetOperation::Callback;

  // In bundle mode reads the manifest at once (BundleManager::Init); otherwise true. Calls
  // `callback` with the result before returning, and gives it.
  bool Initialize(const std::string& path, engine::Callback<void(bool)> callback = {});
  // None for an empty key. Otherwise the key's operation, retained once more for this caller.
  std::shared_ptr<AssetOperation> LoadAssetAsync(const std::string& path, const engine::TypeInfo* type,
                                                 Callback onLoadCompleted = {}, bool sync = false);
  // Releases the operation once; a later update unloads it when done and unreferenced.
  void UnloadAsset(AssetOperation* asset);

  void Update() override;

  // Inspection, for tests and tools.
  std::shared_ptr<AssetOperation> Find(const std::string& path) const;
  std::size_t CachedCount() const { return m_Assets.size(); }

 private:
  void AddAssetRequest(const std::shared_ptr<AssetOperation>& request, bool sync);

  std::unordered_map<std::string, std::shared_ptr<AssetOperation>> m_Assets;
  std::vector<std::shared_ptr<AssetOperation>> m_AssetRequests;
  std::vector<std::shared_ptr<AssetOperation>> m_UnusedAssets;
  // Callbacks of requests made while step 1 walks the operations; added after the walk.
  bool m_Walking = false;
  std::vector<std::pair<std::shared_ptr<AssetOperation>, Callback>> m_LateCallbacks;
};
