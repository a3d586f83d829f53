/*
 * Turns manifest text into a map from asset key to BundleInfo and writes that map back, and
 * separately encodes a single BundleInfo in protocol-buffers form. ReadMainfest fetches the text
 * through LoadFileUtils and hands it to Parse, which maps each JSON member with EntryFromJson. A
 * bad entry costs only itself, while unreadable or malformed text costs the whole manifest. Both
 * functions still return an object, so callers tell failure from an empty manifest by the error
 * outputs. Encode and Decode work on streams and are independent of the JSON path.
 */
#include "content/bundle_manifest.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "content/load_file_utils.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace {

using google::protobuf::internal::WireFormatLite;
// A tag is the field number times 8 plus the wire type, which is 2 for length-delimited data: 1 *
// 8 + 2 = 10 here and 2 * 8 + 2 = 18 below.
constexpr std::uint32_t kPathTag = 10;  // field 1, length-delimited
constexpr std::uint32_t kDepsTag = 18;  // field 2, length-delimited

// Reads a varint length and then that many bytes. False when the input ends inside either of them.
bool ReadLengthDelimited(google::protobuf::io::CodedInputStream* in, std::string* out) {
  std::uint32_t length = 0;
  if (!in->ReadVarint32(&length)) return false;
  return in->ReadString(out, static_cast<int>(length));
}

// Compares without regard to case, but lowers only `a`, so `b` must already be lower case: "Path"
// and "PATH" both match "path".
bool SameName(const std::string& a, const char* b) {
  std::size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters because std::tolower is undefined for a negative char, which a non-ASCII
    // key byte can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// Maps one entry onto a BundleInfo by property name; false (with the reason) when it has the
// wrong shape.
bool EntryFromJson(const nlohmann::json& j, BundleInfo& info, std::string& why) {
  if (!j.is_object()) {
    why = "its value is not an object";
    return false;
  }
  // On a false return `info` may already hold some members, so the caller has to discard it. A
  // null member counts as absent and leaves the default.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const nlohmann::json& v = it.value();
    if (SameName(it.key(), "path")) {
      if (v.is_null()) continue;
      if (!v.is_string()) {
        why = "\"path\" is not a string";
        return false;
      }
      info.path = v.get<std::string>();
    } else if (SameName(it.key(), "deps")) {
      if (v.is_null()) continue;
      if (!v.is_array()) {
        why = "\"deps\" is not an array";
        return false;
      }
      for (const auto& d : v) {
        if (!d.is_string()) {
          why = "\"deps\" holds something other than strings";
          return false;
        }
        // Keys are appended, so an object holding both "Deps" and "deps" ends up with the two
        // lists joined.
        info.deps.push_back(d.get<std::string>());
      }
    }
  }
  return true;
}

}  // namespace

// Path "a" with the one dependency "b" becomes the bytes 10, 1, 'a', 18, 1, 'b'.
void BundleInfo::Encode(google::protobuf::io::CodedOutputStream* output) const {
  if (!path.empty()) {
    output->WriteTag(kPathTag);
    output->WriteVarint32(static_cast<std::uint32_t>(path.size()));
    output->WriteString(path);
  }
  // Unlike an empty path, an empty key is still written, as a tag and a zero length, so the list
  // keeps its length and positions.
  for (const std::string& d : deps) {
    output->WriteTag(kDepsTag);
    output->WriteVarint32(static_cast<std::uint32_t>(d.size()));
    output->WriteString(d);
  }
}

bool BundleInfo::Decode(google::protobuf::io::CodedInputStream* input) {
  std::uint32_t tag = input->ReadTag();
  while (tag != 0) {
    if (tag == kPathTag) {
      if (!ReadLengthDelimited(input, &path)) return false;
      tag = input->ReadTag();
    } else if (tag == kDepsTag) {
      // Takes a run of field 2 in one go. The tag that ends the run is left in `tag` for the outer
      // loop, which must not read another before handling it.
      do {
        std::string key;
        if (!ReadLengthDelimited(input, &key)) return false;
        deps.push_back(std::move(key));
        tag = input->ReadTag();
      } while (tag == kDepsTag);
    } else {
      if (!WireFormatLite::SkipField(input, tag)) return false;
      tag = input->ReadTag();
    }
  }
  // ReadTag gives 0 at the end of the input and on a malformed tag alike; only the first is clean.
  return input->ConsumedEntireMessage();
}

// The pointer refers into BundleMap: it survives later insertions but not the removal of the entry
// or the end of the manifest.
const BundleInfo* BundleManifest::Get(const std::string& path) const {
  auto it = BundleMap.find(path);
  return it == BundleMap.end() ? nullptr : &it->second;
}

bool BundleManifest::TryGetDeps(const std::string& path, std::vector<std::string>& deps) const {
  const BundleInfo* info = Get(path);
  if (!info) {
    // A miss empties the caller's list, so keys from an earlier lookup cannot be mistaken for this
    // one's.
    deps.clear();
    return false;
  }
  deps = info->deps;
  return true;
}

std::shared_ptr<BundleManifest> BundleManifest::Parse(const std::string& text, std::string* error) {
  auto manifest = std::make_shared<BundleManifest>();
  bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  if (blank) return manifest;  // an empty manifest names no bundles
  // With exceptions off, a syntax error yields a discarded value, which the next check turns into
  // an error text.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (error) *error = "the text is not valid JSON";
    return manifest;
  }
  if (j.is_null()) return manifest;
  if (!j.is_object()) {
    if (error) *error = "the top level is not a JSON object";
    return manifest;
  }
  manifest->BundleMap.reserve(j.size());
  for (auto it = j.begin(); it != j.end(); ++it) {
    BundleInfo info;
    std::string why;
    // A skipped entry leaves `error` alone; otherwise ReadMainfest would throw away the good
    // entries too.
    if (!EntryFromJson(it.value(), info, why)) {
      engine::Log::Error(engine::Format("Bundle manifest: the entry '{0}' is skipped: {1}.", it.key(), why));
      continue;
    }
    manifest->BundleMap[it.key()] = std::move(info);
  }
  return manifest;
}

std::shared_ptr<BundleManifest> BundleManifest::ReadMainfest(const std::string& manifestPath, bool* ok,
                                                             std::string* error) {
  std::string why;
  std::optional<std::string> text = LoadFileUtils::TryLoadPersistOrStreamingAssetsFile(manifestPath, &why);
  if (!text) {
    why = engine::Format("the bundle manifest '{0}' cannot be read: {1}", manifestPath, why);
  } else {
    std::string parse_error;
    auto manifest = Parse(*text, &parse_error);
    // Parse reports failure only through this text, since its returned manifest is non-null either
    // way.
    if (parse_error.empty()) {
      if (ok) *ok = true;
      return manifest;
    }
    why = engine::Format("the bundle manifest '{0}' cannot be used: {1}", manifestPath, parse_error);
  }
  engine::Log::Error(why + "; no bundle can be loaded until a readable manifest is read.");
  if (ok) *ok = false;
  if (error) *error = why;
  return std::make_shared<BundleManifest>();
}

bool BundleManifest::WriteMainfest(const std::string& path, const BundleManifest& manifest) {
  // BundleMap has no defined order; sorting by key makes equal manifests produce equal files. The
  // pointers borrow from `manifest`, which outlives this map.
  std::map<std::string, const BundleInfo*> sorted;
  for (const auto& [key, info] : manifest.BundleMap) sorted[key] = &info;
  // The ordered variant keeps insertion order, preserving the sort and placing "path" before
  // "deps".
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [key, info] : sorted) {
    j[key] = {{"path", info->path}, {"deps", info->deps}};
  }
  std::string error;
  if (!engine::WriteFileAtomically(path, j.dump(2), &error)) {
    engine::Log::Error(engine::Format("Bundle manifest: cannot write '{0}': {1}", path, error));
    return false;
  }
  return true;
}
