/*
 * Keeps a registry from type name to maker function and builds data assets through it.
 * MakeDataAsset reads the type from the JSON, looks up its maker and hands that the whole text. A
 * maker has to be registered before a document of its kind is read.
 */
#include "engine/assets/data_asset.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/assets/asset.h"

namespace engine {

namespace {
struct Kinds {
  std::mutex mutex;
  std::map<std::string, DataAssetMaker, std::less<>> makers;
};
// Built on first use, so makers can register during static initialisation whatever the order of
// the source files.
Kinds& TheKinds() {
  static Kinds kinds;
  return kinds;
}
}  // namespace

void RegisterDataAssetKind(std::string type_name, DataAssetMaker maker) {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  k.makers[std::move(type_name)] = std::move(maker);
}

const DataAssetMaker* FindDataAssetKind(std::string_view type_name) {
  auto& k = TheKinds();
  std::lock_guard lock(k.mutex);
  auto it = k.makers.find(type_name);
  return it == k.makers.end() ? nullptr : &it->second;  // entries are never removed
}

std::optional<std::string> DataAssetType(std::string_view json, std::string* error) {
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = "a data asset is a JSON object";
    return std::nullopt;
  }
  auto it = doc.find("type");
  if (it == doc.end() || !it->is_string() || it->get<std::string>().empty()) {
    if (error) *error = "a data asset names its kind in \"type\" (for example \"AnimatorController\")";
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::unique_ptr<Asset> MakeDataAsset(const std::string& name, std::string_view json, std::string* error) {
  auto type = DataAssetType(json, error);
  if (!type) return nullptr;
  const DataAssetMaker* maker = FindDataAssetKind(*type);
  if (!maker) {
    if (error) *error = "no library of the app defines the data asset kind '" + *type + "'";
    return nullptr;
  }
  std::string why;
  // Runs after the registry lock is released, so a maker may itself look up kinds.
  auto made = (*maker)(name, json, &why);
  if (!made && error) *error = why.empty() ? "the " + *type + " cannot be read" : why;
  return made;
}

}  // namespace engine
