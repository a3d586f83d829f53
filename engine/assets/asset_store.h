#pragma once
// Internal to engine_assets: the owner of every open bundle and loaded asset of the running
// engine. Main thread only. Whatever an engine loaded is destroyed when it ends (after its
// objects); a new engine starts with an empty store.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"

namespace engine::detail {

class AssetStore {
 public:
  static AssetStore& Get();
  ~AssetStore();

  // Bundles.
  AssetBundle* AddBundle(std::unique_ptr<AssetBundle> bundle);
  AssetBundle* FindBundleByIdentity(const std::string& identity) const;
  // Destroys the bundle; its loaded objects too, or else they become loose assets.
  void RemoveBundle(AssetBundle* bundle, bool with_objects);
  std::vector<AssetBundle*> Bundles() const;

  // Assets loaded by Resources, by the file (relative to the root) they came from.
  std::map<std::string, std::vector<std::unique_ptr<Asset>>>& ResourceFiles() { return resource_files_; }
  // Assets of bundles unloaded without their objects.
  std::vector<std::unique_ptr<Asset>>& Loose() { return loose_; }

  // Destroys one asset wherever it is held. False when the store does not hold it.
  bool DestroyAsset(const Asset* asset);

  void Clear();

 private:
  AssetStore() = default;
  std::uint64_t epoch_ = 0;
  std::vector<std::unique_ptr<AssetBundle>> bundles_;
  std::map<std::string, std::vector<std::unique_ptr<Asset>>> resource_files_;
  std::vector<std::unique_ptr<Asset>> loose_;
};

}  // namespace engine::detail
