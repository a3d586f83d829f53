#pragma once
// Resources: assets loaded by path from the shipped resources folder ("data/resources/" unless
// SetRoot chose another). The folder holds the same kinds of files as a bundle's source folder
// (docs/formats.md); a path is relative to the folder and names a file without its extension
// ("Icon/card" finds "Icon/card.png") or with it. Paths that are absolute or contain ".." are
// not found.

#include <string>
#include <string_view>

#include "engine/reflect/type_registry.h"

namespace engine {

class Asset;

class Resources {
 public:
  // The asset at `path` whose type is `type` or derives from it; none (no log) when absent.
  static Asset* Load(std::string_view path, const TypeInfo& type);
  // The first asset at `path`, of any type.
  static Asset* Load(std::string_view path);
  template <class T>
  static T* Load(std::string_view path) {
    const TypeInfo* type = TypeRegistry::Get().Of<T>();
    return type ? dynamic_cast<T*>(Load(path, *type)) : nullptr;
  }

  // Destroys one asset now, wherever it was loaded from (a later load makes a new one). Its Refs
  // read as none. None does nothing.
  static void UnloadAsset(Asset* asset);
  // Destroys every asset that is not held by a loaded bundle and not referenced by a registered
  // field of a component in the loaded scenes (or by another asset that stays).
  static void UnloadUnusedAssets();

  static void SetRoot(std::string folder);
  static std::string Root();
};

}  // namespace engine
