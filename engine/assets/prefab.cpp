/*
 * Keeps a shared parsed document and a reference to its bundle of origin, from which Instantiate
 * builds any number of copies.
 */
#include "engine/assets/prefab.h"

#include "engine/assets/asset_bundle.h"

namespace engine {

Prefab::Prefab(std::string name, std::shared_ptr<const SceneDocument> document, AssetBundle* origin)
    : Asset(std::move(name)), document_(std::move(document)), origin_(origin) {}

Prefab::~Prefab() = default;

AssetBundle* Prefab::Origin() const { return origin_.Get(); }

ENGINE_REGISTER_CLASS(Prefab, "Prefab") { c.Base<Asset>(); }

}  // namespace engine
