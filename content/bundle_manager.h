#pragma once
// The bundle loader: one reference-counted BundleOperation per asset key, pending loads started
// each frame with at most k_MaxBundleLoadPerframe files loading at once, and a per-frame sweep
// that unloads bundles nobody references any more (a chain of bundles one level per frame).
//
// A bundle operation is keyed by the asset key whose bundle it loads; the manifest gives the
// key's bundle file and the keys whose bundles it needs. Its RefCount counts its holders: each
// asset operation that loads its key, and each bundle operation that lists it as a dependency.
// Each bundle file is open at most once: operations of keys whose manifest entries name the
// same file share it, and it is unloaded with its objects when the last of them is unloaded.
// Bundles in a dependency cycle hold one another and stay loaded for the run (a warning names
// the cycle when it is registered).
//
// Everything here runs on the main thread. The registry lives for one run of the engine.

#include <memory>
#include <string>
#include <vector>

#include "content/asset_operation.h"
#include "content/bundle_manifest.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
}  // namespace engine

struct SharedBundleFile;

class BundleOperation : public AssetOperation {
 public:
  BundleOperation() = default;
  ~BundleOperation() override;

  // The operations of the bundles this bundle needs, in manifest order.
  const std::vector<std::shared_ptr<BundleOperation>>& dependencies() const { return dependencies_; }
  // The loaded bundle, or none.
  engine::AssetBundle* assetBundle() const;
  // Every object of the loaded bundle (loaded at once), made once per open bundle file and
  // shared; none without a bundle.
  std::shared_ptr<const ObjectList> AllObjects();

  bool isDone() override;
  float progress() override;
  // Starts the asynchronous load of the key's bundle file. A load that cannot start (the key is
  // not in the manifest, its file name is refused, no request) ends at once as a failed load:
  // Loaded, with the error set and no bundle. A file that another key's operation has loaded is
  // used as it is (Loaded at once); one that is loading is shared.
  void Load() override;
  // Loads the bundle file at once (nothing happens when this operation is not in Init). A file
  // that another operation has loaded is used; one that is loading asynchronously is not loaded
  // a second time: the operation then waits for that load like an asynchronous one. A file that
  // does not load leaves the error "unable to load assetBundle:" and the key.
  void LoadSync() override;
  void Unload() override;

 private:
  void LoadSyncUnguarded();
  friend class BundleManager;
  friend struct BundleManagerState;
  // Resolves the key's bundle file; empty (with the operation failed) when there is none.
  std::string ResolveFile();
  void Fail(std::string text);
  SharedBundleFile& UseFile(const std::string& file);
  void ReleaseFile();

  std::shared_ptr<engine::AssetBundleCreateRequest> m_BundleRequest;
  std::vector<std::shared_ptr<BundleOperation>> dependencies_;
  std::string file_;  // the bundle file this operation uses (shared with other keys' operations)
};

class BundleManager {
 public:
  static constexpr int k_MaxBundleLoadPerframe = 4;

  // Resolves `path` through PathManager::GetBundlePath and reads the manifest there. False when
  // the path is empty or the manifest cannot be read or parsed (the manifest is then empty).
  static bool Init(const std::string& path);
  // The manifest read by Init, or none.
  static std::shared_ptr<BundleManifest> bundleManifest();
  // Replaces the manifest (for tools and tests that build one in memory).
  static void SetManifest(std::shared_ptr<BundleManifest> manifest);

  // The key's bundle file name, or the empty text when the key is not in the manifest.
  static std::string GetAssetBundleName(const std::string& path);

  // Registers the key for an asynchronous load, or retains its registered operation. None for an
  // empty key.
  static std::shared_ptr<BundleOperation> LoadBundleAsync(const std::string& url);
  // Registers the key for an immediate load by the caller, or retains its registered operation.
  // Nothing is loaded here. None for an empty key.
  static std::shared_ptr<BundleOperation> LoadBundleSync(const std::string& url);
  static std::shared_ptr<BundleOperation> LoadBundle(const std::string& url, bool sync);
  static void LoadDependencies(BundleOperation& bundle, const std::string& url, bool sync);

  // The per-frame step: start pending loads, drop finished ones from the loading list, poll the
  // registered operations and unload those that are done and unreferenced.
  static void UpdateBundles();

  static void UnloadBundle(BundleOperation* bundle);
  static void UnloadDependencies(BundleOperation& bundle);

  // Inspection, for tests and tools.
  static std::shared_ptr<BundleOperation> Find(const std::string& url);
  static std::size_t RegisteredCount();
  static std::size_t PendingCount();
  static std::size_t LoadingCount();
};
