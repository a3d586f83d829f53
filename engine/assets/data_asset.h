#pragma once
// Data assets: JSON documents of asset kinds that libraries above the asset layer define
// (animator controllers, animation clips, particle settings, ...). A data file has the extension
// ".asset" and names its registered class in "type":
//
//   { "type": "AnimatorController", ... }
//
// The library that defines the class registers a maker for it, next to the class's registration.
// Resources and asset bundles then load such files like any other asset; the bundle builder packs
// them after checking that the file is JSON with a "type" (the kind's own checks run at load).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reflect/type_registry.h"  // ENGINE_CONCAT

namespace engine {

class Asset;

// Makes the asset named `name` from the document's text; null with `error` set when it cannot.
using DataAssetMaker =
    std::function<std::unique_ptr<Asset>(const std::string& name, std::string_view json, std::string* error)>;

// Registers the maker for a class (by its registered name, full or bare, as data files name it).
// A second registration for the same name replaces the first.
void RegisterDataAssetKind(std::string type_name, DataAssetMaker maker);
// The maker registered for that name, or null.
const DataAssetMaker* FindDataAssetKind(std::string_view type_name);

// The "type" of a data document; none (with `error`) when the text is not a JSON object naming one.
std::optional<std::string> DataAssetType(std::string_view json, std::string* error = nullptr);

// Reads a data document: its type, then that kind's maker. Null (with `error`) when either fails.
std::unique_ptr<Asset> MakeDataAsset(const std::string& name, std::string_view json, std::string* error);

}  // namespace engine

// Registers a data-asset maker at static initialisation (at the bottom of the kind's .cpp).
#define ENGINE_REGISTER_DATA_ASSET(type_name, maker)                                         \
  static const bool ENGINE_CONCAT(engine_data_asset_, __LINE__) = [] {                      \
    ::engine::RegisterDataAssetKind(type_name, maker);                                       \
    return true;                                                                             \
  }()
