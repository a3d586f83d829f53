#pragma once
// A prefab: a parsed scene document with one root object, copied into the scene by Instantiate.

#include <memory>
#include <string>

#include "engine/assets/asset.h"
#include "engine/assets/scene_file.h"

namespace engine {

class Prefab : public Asset {
 public:
  // `origin` is the bundle the prefab was loaded from (none for Resources); asset references of
  // the prefab are looked up there first.
  Prefab(std::string name, std::shared_ptr<const SceneDocument> document, AssetBundle* origin = nullptr);
  ~Prefab() override;

  const SceneDocument& Document() const { return *document_; }
  // The bundle the prefab came from, or none (also once that bundle is unloaded).
  AssetBundle* Origin() const;

 private:
  std::shared_ptr<const SceneDocument> document_;
  Ref<AssetBundle> origin_;
};

}  // namespace engine
