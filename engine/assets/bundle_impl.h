#pragma once
// Internal to engine_assets: the parts of an open bundle, and reading a bundle file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/zip_archive.h"

namespace engine {

namespace detail {

// One object of a bundle's index.
struct IndexEntry {
  std::string name;
  std::string source;  // the source file name with its extension; empty for atlas sprites
  std::string type;    // registered class name: Texture2D, Sprite, SpriteAtlas, TextAsset, AudioClip, Prefab
  std::vector<std::string> files;
  std::vector<int> refs;
  Rect rect;  // sprites: texture pixels, origin top-left
  Vector2 pivot{0.5f, 0.5f};
  Vector4 border;
  std::optional<float> length;  // audio clips
};

struct OpenedBundle {
  std::unique_ptr<ZipArchive> zip;  // the archive, in memory
  std::vector<IndexEntry> index;
};

struct BundleReadResult {
  std::optional<OpenedBundle> opened;
  std::string error;
};

// Reads and checks a bundle file: the archive, its index, the members the index names. Touches
// no engine state, so it runs on any thread; never throws (a failure is the result's error).
BundleReadResult ReadBundleFile(const std::string& path);
// The same for an archive already in memory; may throw std::bad_alloc.
BundleReadResult ReadBundleBytes(std::shared_ptr<Bytes> bytes);

// The key that tells two paths of the same file apart from two files.
std::string BundleIdentity(const std::string& path);

// Main thread: makes the bundle object of a read file, or logs why there is none.
AssetBundle* FinishOpening(const std::string& path, BundleReadResult result);

}  // namespace detail

struct AssetBundle::Impl {
  std::string path;
  std::string identity;
  detail::OpenedBundle data;
  std::vector<const TypeInfo*> types;  // per index entry
  std::vector<std::unique_ptr<Asset>> loaded;  // per index entry; null until loaded
  std::vector<bool> loading;
  std::vector<std::optional<std::string>> failed;  // per index entry: why it could not be loaded
  AssetBundle* self = nullptr;

  bool Matches(std::size_t i, std::string_view name) const {
    const auto& e = data.index[i];
    return e.name == name || (!e.source.empty() && e.source == name);
  }
  // The index entries an object name or source file name may stand for, in index order (made on
  // first use, so a lookup by name does not walk the whole index).
  const std::vector<std::size_t>& Candidates(std::string_view name) {
    if (by_name.empty() && !data.index.empty()) {
      for (std::size_t i = 0; i < data.index.size(); ++i) {
        const auto& e = data.index[i];
        by_name[e.name].push_back(i);
        if (!e.source.empty() && e.source != e.name) by_name[e.source].push_back(i);
      }
    }
    static const std::vector<std::size_t> none;
    auto it = by_name.find(std::string(name));
    return it == by_name.end() ? none : it->second;
  }
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;
  // Loads one object (and what it refers to); none with an error log when its data is bad.
  Asset* Materialize(std::size_t i);
};

}  // namespace engine
