#pragma once
// Asset bundles: one zip file with an index of its objects (docs/formats.md, "Asset bundles"),
// made by tools/bundle_builder.
//
// Bundles and the assets loaded from them are owned by the asset layer; callers get raw pointers
// and keep Ref<T>. Unload(true) destroys the bundle and every object loaded from it (their Refs
// read as none); Unload(false) destroys the bundle only and leaves its loaded objects alive until
// Resources::UnloadUnusedAssets or the end of the engine.
//
// Asynchronous work (reading the file, checking the archive, parsing the index) runs off the main
// thread; completion is seen on the main thread when the request is polled, and never before the
// frame after the request was made.
//
// Names: LoadAsset matches an object whose name is `name`, or whose source file name (with its
// extension) is `name`: "card" and "card.png" both find the texture made from "card.png".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/assets/resources.h"
#include "engine/core/routine.h"
#include "engine/reflect/type_registry.h"

namespace engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle : public Object {
 public:
  struct Impl;
  explicit AssetBundle(std::unique_ptr<Impl> impl);
  ~AssetBundle() override;

  // Opens a bundle file. None when the file is missing or not a valid bundle, or when the same
  // file is already loaded (an error is logged in each case).
  static AssetBundle* LoadFromFile(const std::string& path);
  // Never null; the request's bundle is none on failure (logged), as for LoadFromFile.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

  // The object of that name whose type is `type` or derives from it; none if absent. A repeated
  // load gives the same object while it lives.
  Asset* LoadAsset(std::string_view name, const TypeInfo& type);
  // The first object of that name, of any type.
  Asset* LoadAsset(std::string_view name);
  template <class T>
  T* LoadAsset(std::string_view name) {
    const TypeInfo* type = TypeRegistry::Get().Of<T>();
    return type ? dynamic_cast<T*>(LoadAsset(name, *type)) : nullptr;
  }
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const TypeInfo& type);

  // Every object of the bundle, in index order (an atlas, its texture, then each of its sprites),
  // each with its exact type.
  std::vector<Asset*> LoadAllAssets();
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

  // The names of the objects in the index, in order.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;
  // The file the bundle was opened from, as given.
  const std::string& Path() const;

  // Closes the bundle; it reads as destroyed afterwards. With `unloadAllLoadedObjects` its loaded
  // objects are destroyed too.
  void Unload(bool unloadAllLoadedObjects);
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  Impl& Internals() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  struct Impl;
  explicit AssetBundleCreateRequest(std::unique_ptr<Impl> impl);
  ~AssetBundleCreateRequest() override;

  bool IsDone() const override;
  float Progress() const override;
  // None until done, and none when the bundle could not be opened.
  AssetBundle* GetAssetBundle() const;

 private:
  std::unique_ptr<Impl> impl_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  struct Impl;
  explicit AssetBundleRequest(std::unique_ptr<Impl> impl);
  ~AssetBundleRequest() override;

  bool IsDone() const override;
  float Progress() const override;
  // The asset asked for (for LoadAllAssetsAsync: the first object); none until done or if absent.
  Asset* GetAsset() const;
  // For LoadAllAssetsAsync, every object; for LoadAssetAsync, the asset alone (or nothing).
  std::vector<Asset*> AllAssets() const;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
