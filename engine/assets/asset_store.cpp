/*
 * Owns the open bundles and loaded assets of the running engine, held in three places: the
 * bundles' own slots, lists kept per resource file, and loose assets left behind by bundles. Get
 * compares the engine's epoch with the stored one and clears the store on a change. Removal takes
 * an object out of its container first and destroys it second.
 */
#include "engine/assets/asset_store.h"

#include <algorithm>

#include "engine/assets/bundle_impl.h"
#include "engine/core/engine.h"

namespace engine::detail {

AssetStore& AssetStore::Get() {
  static AssetStore store;
  std::uint64_t epoch = Engine::Epoch();
  if (store.epoch_ != epoch) {
    store.Clear();
    store.epoch_ = epoch;
  }
  return store;
}

AssetStore::~AssetStore() { Clear(); }

namespace {
// What an engine loaded goes when it ends, after its objects: not later, inside the next engine's
// first load.
const bool kHooked = [] {
  Engine::AddHook(Engine::Hook::kEngineEnd, "asset store", [] { AssetStore::Get().Clear(); });
  return true;
}();
}  // namespace

void AssetStore::Clear() {
  // Move everything out first: a destructor that reached back into the store would find it empty.
  auto bundles = std::move(bundles_);
  auto files = std::move(resource_files_);
  auto loose = std::move(loose_);
  // A moved-from map is valid but not promised to be empty, so the members are cleared explicitly.
  bundles_.clear();
  resource_files_.clear();
  loose_.clear();
  // Bundles go first, then resource files, then loose assets; leaving this to scope exit would
  // reverse the order.
  bundles.clear();
  files.clear();
  loose.clear();
}

AssetBundle* AssetStore::AddBundle(std::unique_ptr<AssetBundle> bundle) {
  bundles_.push_back(std::move(bundle));
  return bundles_.back().get();
}

AssetBundle* AssetStore::FindBundleByIdentity(const std::string& identity) const {
  for (const auto& b : bundles_) {
    if (b->Internals().identity == identity) return b.get();
  }
  return nullptr;
}

void AssetStore::RemoveBundle(AssetBundle* bundle, bool with_objects) {
  auto it = std::find_if(bundles_.begin(), bundles_.end(), [&](const auto& b) { return b.get() == bundle; });
  if (it == bundles_.end()) return;
  std::unique_ptr<AssetBundle> owned = std::move(*it);
  bundles_.erase(it);
  if (!with_objects) {
    // Null slots are entries with no live object: an index of five with two loaded adds two loose
    // assets, whose addresses stay the same.
    for (auto& a : owned->Internals().loaded) {
      if (a) loose_.push_back(std::move(a));
    }
  }
  owned.reset();
}

std::vector<AssetBundle*> AssetStore::Bundles() const {
  std::vector<AssetBundle*> out;
  for (const auto& b : bundles_) out.push_back(b.get());
  return out;
}

bool AssetStore::DestroyAsset(const Asset* asset) {
  if (!asset) return false;
  auto take = [&](std::vector<std::unique_ptr<Asset>>& list, bool erase) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.get() == asset; });
    if (it == list.end()) return false;
    std::unique_ptr<Asset> doomed = std::move(*it);
    // Bundle slots run parallel to the index, so there the slot is only nulled; erasing it would
    // shift the later entries.
    if (erase) list.erase(it);
    doomed.reset();
    return true;
  };
  for (const auto& b : bundles_) {
    if (take(b->Internals().loaded, false)) return true;  // the slot stays; a later load remakes it
  }
  for (auto it = resource_files_.begin(); it != resource_files_.end(); ++it) {
    if (take(it->second, true)) {
      // The iterator is dead after this erase, hence the immediate return.
      if (it->second.empty()) resource_files_.erase(it);
      return true;
    }
  }
  return take(loose_, true);
}

}  // namespace engine::detail
