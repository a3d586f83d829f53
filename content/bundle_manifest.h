#pragma once
// The bundle manifest "manifest.txt": a JSON object from asset key to the key's bundle file and
// the keys whose bundles must be loaded with it.
//
//   { "Assets/ResourcesAb/Icon/card": { "path": "icon_card.ab", "deps": ["Assets/Shared/ui"] } }
//
// Entries are mapped onto BundleInfo by property name ("path", "deps"; other members are
// ignored). An entry that is not an object, or whose members have the wrong kind, is skipped with
// an error line naming it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace google::protobuf::io {
class CodedInputStream;
class CodedOutputStream;
}  // namespace google::protobuf::io

class BundleInfo {
 public:
  std::string path;               // the bundle file's name, looked up through the search list
  std::vector<std::string> deps;  // keys whose bundles this bundle needs, in order

  // Protocol-buffers wire format: field 1 `path` (written when not empty), field 2 once per key
  // of `deps`, in order.
  void Encode(google::protobuf::io::CodedOutputStream* output) const;
  // Reads up to the end of the input: field 1 sets `path` (a later one wins), field 2 appends to
  // `deps` (the keys already there stay), other fields are skipped. False on malformed input.
  bool Decode(google::protobuf::io::CodedInputStream* input);
};

class BundleManifest {
 public:
  BundleManifest() = default;
  explicit BundleManifest(std::size_t capacity) { BundleMap.reserve(capacity); }

  std::int32_t Version = 0;  // not carried by the file
  std::unordered_map<std::string, BundleInfo> BundleMap;

  // The entry for the key, or none.
  const BundleInfo* Get(const std::string& path) const;
  bool TryGetDeps(const std::string& path, std::vector<std::string>& deps) const;

  // Reads the manifest with the blocking reader. Never gives none: a file that cannot be read or
  // parsed gives an empty manifest, an error line, false in `ok` and the reason in `error`.
  static std::shared_ptr<BundleManifest> ReadMainfest(const std::string& manifestPath, bool* ok = nullptr,
                                                      std::string* error = nullptr);
  // Parses manifest text (used by ReadMainfest).
  static std::shared_ptr<BundleManifest> Parse(const std::string& text, std::string* error = nullptr);
  // Writes the manifest as indented JSON over `path` (atomically). False when it cannot be written.
  static bool WriteMainfest(const std::string& path, const BundleManifest& manifest);
};
