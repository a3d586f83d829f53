/*
 * Opens a zip archive of assets, checks its JSON index, and turns index entries into live engine
 * objects when they are asked for. Reading a file and checking its index touches no engine state,
 * so it can run on a worker thread; FinishOpening then resolves the types and hands the bundle to
 * the AssetStore on the thread that asked. Loads by name pick candidates from the index and go
 * through Materialize, which caches each object, or the reason it failed, by index position. The
 * asynchronous requests do their remaining work inside IsDone, so they advance only when polled.
 * The end of the code binds all this to scripts.
 */
#include "engine/assets/asset_bundle.h"

#include "engine/assets/image.h"

#include "engine/core/background_work.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "engine/assets/asset_sources.h"
#include "engine/assets/audio_decoder.h"
#include "engine/assets/asset_store.h"
#include "engine/assets/bundle_impl.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/prefab.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/format.h"
#include "engine/core/log.h"

namespace engine {

namespace detail {

namespace {

constexpr const char* kIndexMember = "index.json";
// The newest index layout ParseIndex accepts; a bundle with a higher number is refused whole.
constexpr int kFormatVersion = 1;
// The largest index a bundle may have. An object takes a few hundred bytes of it, so this holds
// tens of thousands of objects, and reading it stays within a few times its size in memory.
constexpr std::uint64_t kMaxIndexBytes = std::uint64_t{16} << 20;

// The index as read: the fields the reader knows, each with its JSON kind, collected by one pass
// over the text (no document tree); everything else is skipped. A key given twice keeps its last
// value, as a parsed document would.
struct JsonScalar {
  // A bool keeps only its kind, since no known field holds one. kNested stands for an object,
  // array or binary value whose content is not kept.
  enum Kind : std::uint8_t { kNull, kBool, kInt, kFloat, kString, kNested } kind = kNull;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
  static JsonScalar Of(Kind k) {
    JsonScalar s;
    s.kind = k;
    return s;
  }
  bool IsNumber() const { return kind == kInt || kind == kFloat; }
  // Gives 0 for null, bool, string and nested values, so callers ask IsNumber first.
  double Number() const { return kind == kInt ? static_cast<double>(i) : f; }
};

// `present` tells an absent key from a null one: without "rect" an entry keeps its default
// rectangle, while "rect": null is present, is not an array, and makes ParseIndex refuse the
// index.
struct JsonField {
  bool present = false;
  bool is_array = false;
  JsonScalar value;              // when not an array
  std::vector<JsonScalar> items;  // when an array (nested containers are kNested)
};

// An entry that is not a JSON object still takes a slot, with is_object false, so positions stay
// those of the file and the numbers in "refs" and in error messages match it.
struct RawObject {
  bool is_object = false;
  JsonField name, type, source, files, refs, rect, pivot, border, length;

  // Sorting by key length first means an unknown key costs at most four comparisons. Null means
  // the key is not known and its value is skipped. The pointer goes into this object, so it is
  // good only until the vector holding the object grows or is cleared. A new field needs a case
  // for its length here.
  JsonField* FieldFor(std::string_view key) {
    switch (key.size()) {
      case 4:
        if (key == "name") return &name;
        if (key == "type") return &type;
        if (key == "refs") return &refs;
        if (key == "rect") return &rect;
        return nullptr;
      case 5:
        if (key == "files") return &files;
        if (key == "pivot") return &pivot;
        return nullptr;
      case 6:
        if (key == "source") return &source;
        if (key == "border") return &border;
        if (key == "length") return &length;
        return nullptr;
      default:
        return nullptr;
    }
  }
};

struct RawIndex {
  bool root_object = false;
  JsonField version;
  bool has_objects = false;
  bool objects_array = false;
  std::vector<RawObject> objects;
};

// The events of nlohmann's reader onto RawIndex. Levels: 0 the document, 1 inside the root
// object, 2 inside "objects", 3 inside one object of it, 4 inside one of that object's arrays.
class IndexReader {
 public:
  using json = nlohmann::json;
  RawIndex raw;

  bool null() { return Put(JsonScalar{}); }
  bool boolean(bool) { return Put(JsonScalar::Of(JsonScalar::kBool)); }
  bool number_integer(json::number_integer_t v) {
    JsonScalar s = JsonScalar::Of(JsonScalar::kInt);
    s.i = v;
    return Put(std::move(s));
  }
  bool number_unsigned(json::number_unsigned_t v) {
    JsonScalar s = JsonScalar::Of(JsonScalar::kInt);
    // Clamped instead of wrapped: a number above the signed range would otherwise turn negative.
    // Clamped, a huge version is still above the supported one and a huge ref is still out of
    // range.
    s.i = v > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
              ? std::numeric_limits<std::int64_t>::max()
              : static_cast<std::int64_t>(v);
    return Put(std::move(s));
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    JsonScalar s = JsonScalar::Of(JsonScalar::kFloat);
    s.f = v;
    return Put(std::move(s));
  }
  bool string(json::string_t& v) {
    JsonScalar s = JsonScalar::Of(JsonScalar::kString);
    s.s = std::move(v);
    return Put(std::move(s));
  }
  bool binary(json::binary_t&) { return Put(JsonScalar::Of(JsonScalar::kNested)); }
  bool start_object(std::size_t) {
    Open(false);
    // Raised after Open, which must see the depth of the container's parent.
    ++level_;
    return true;
  }
  bool end_object() {
    Close();
    return true;
  }
  bool start_array(std::size_t) {
    Open(true);
    ++level_;
    return true;
  }
  bool end_array() {
    Close();
    return true;
  }
  bool key(json::string_t& k) {
    if (level_ == 1 && raw.root_object) {
      // Kept until the value arrives in a later event; Open and Put read it to decide where that
      // value goes.
      root_key_ = k == "version" ? kVersion : k == "objects" ? kObjects : kOther;
    } else if (level_ == 3 && in_entry_) {
      field_ = raw.objects.back().FieldFor(k);
      // Clears what an earlier use of the same key left. Without this, "refs": [1] followed by
      // "refs": [2] would collect 1 and 2, since array items are appended.
      if (field_) *field_ = JsonField{};
    }
    return true;
  }
  // The one handler that returns false, which ends the parse. Values of the wrong kind are
  // recorded and left to ParseIndex, which can say which object they are in.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum RootKey { kOther, kVersion, kObjects };

  // Runs before level_ is raised. For {"objects": [{"refs": [2]}]} it is called at level 0 for the
  // root, 1 for the list, 2 for the entry and 3 for "refs"; the 2 then reaches Put at level 4.
  void Open(bool is_array) {
    if (level_ == 0) {
      raw.root_object = !is_array;
    } else if (level_ == 1 && raw.root_object) {
      if (root_key_ == kObjects) {
        raw.has_objects = true;
        raw.objects_array = is_array;
        // A second "objects" key replaces the first list and does not add to it.
        raw.objects.clear();
        in_objects_ = is_array;
      } else if (root_key_ == kVersion) {
        raw.version = JsonField{};
        raw.version.present = true;
        // A version that is an object or array is recorded as nested, which ParseIndex refuses
        // because it is not an integer.
        raw.version.value.kind = JsonScalar::kNested;
      }
    } else if (level_ == 2 && in_objects_) {
      raw.objects.emplace_back().is_object = !is_array;
      in_entry_ = !is_array;
      field_ = nullptr;
    } else if (level_ == 3 && in_entry_ && field_) {
      field_->present = true;
      // For an array field_ stays set until the array closes, because Put and the nested case
      // below append to its items. For an object in_field_array_ stays false, so everything inside
      // it is dropped.
      field_->is_array = is_array;
      if (!is_array) field_->value.kind = JsonScalar::kNested;
      in_field_array_ = is_array;
    } else if (level_ == 4 && in_field_array_) {
      // One placeholder per nested container keeps the item count right and the item unusable: [1,
      // 2, [3], 4] as a "rect" has four items, and ReadFloats fails on the third.
      field_->items.push_back(JsonScalar::Of(JsonScalar::kNested));
    }
  }
  // Lowers the level first, so the tests compare with the depth being returned to. Each flag is
  // cleared on leaving the container that set it; a stale in_objects_ would make a later root
  // key's content be read as asset entries.
  void Close() {
    --level_;
    if (level_ == 1) in_objects_ = false;
    if (level_ == 2) in_entry_ = false;
    if (level_ == 3) {
      in_field_array_ = false;
      field_ = nullptr;
    }
  }
  // Stores a scalar by depth, and drops it when no known field is waiting for it. It returns true
  // even then, so that parsing goes on past unknown keys.
  bool Put(JsonScalar s) {
    if (level_ == 0) {
      raw.root_object = false;
    } else if (level_ == 1 && raw.root_object) {
      if (root_key_ == kVersion) {
        raw.version = JsonField{};
        raw.version.present = true;
        raw.version.value = std::move(s);
      }
      if (root_key_ == kObjects) {
        raw.has_objects = true;
        raw.objects_array = false;
        // "objects" given as a scalar also discards an earlier list, so the last value counts here
        // too.
        raw.objects.clear();
      }
    } else if (level_ == 2 && in_objects_) {
      raw.objects.emplace_back().is_object = false;
    } else if (level_ == 3 && in_entry_ && field_) {
      field_->present = true;
      field_->value = std::move(s);
      // The key has its value now; the next key event sets the field again.
      field_ = nullptr;
    } else if (level_ == 4 && in_field_array_) {
      field_->items.push_back(std::move(s));
    }
    return true;
  }

  int level_ = 0;
  RootKey root_key_ = kOther;
  bool in_objects_ = false;
  bool in_entry_ = false;
  bool in_field_array_ = false;
  // Points into raw.objects.back(). The vector grows only at level 2, where this is null, so
  // growth leaves no dangling pointer; code that adds entries elsewhere must keep to that.
  JsonField* field_ = nullptr;
};

// Needs an array of exactly n numbers; integers and floats may be mixed. On failure `out` may be
// partly written, so callers give up without using it.
bool ReadFloats(const JsonField& j, std::size_t n, float* out) {
  if (!j.is_array || j.items.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!j.items[i].IsNumber()) return false;
    out[i] = static_cast<float>(j.items[i].Number());
  }
  return true;
}

// Returns nothing on success and the first problem otherwise; `out` is then partly filled and the
// caller discards it. The first pass checks entries one by one, the second checks what refs point
// at, which needs the full list because a ref may point forward. Strings are moved out of `root`,
// so it cannot be parsed twice.
std::optional<std::string> ParseIndex(RawIndex& root, const ZipArchive& zip, std::vector<IndexEntry>& out) {
  if (!root.root_object) return "the index is not a JSON object";
  const JsonField& version = root.version;
  // The kind must be integer: a version written as 1.0 arrives as a float and counts as missing.
  if (!version.present || version.is_array || version.value.kind != JsonScalar::kInt) {
    return "the index has no \"version\"";
  }
  // Tested before the objects are looked at, so a bundle with a newer layout gets this message and
  // not a complaint about some field that changed.
  if (version.value.i > kFormatVersion) {
    return "the bundle has format version " + std::to_string(version.value.i) + "; this build reads version " +
           std::to_string(kFormatVersion) + " (rebuild it with this build's bundle_builder)";
  }
  if (!root.has_objects || !root.objects_array) return "the index has no \"objects\" list";
  // Fits an int because ReadBundleBytes limits the index to 16 MiB and each entry takes at least
  // one byte of it.
  const int count = static_cast<int>(root.objects.size());
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    RawObject& o = root.objects[static_cast<std::size_t>(i)];
    IndexEntry e;
    // Where a problem is, for its message (made only when there is one).
    auto where = [&] { return "object " + std::to_string(i) + (e.name.empty() ? "" : " ('" + e.name + "')"); };
    if (!o.is_object) return where() + " is not a JSON object";
    auto is_string = [](const JsonField& f) { return f.present && !f.is_array && f.value.kind == JsonScalar::kString; };
    if (!is_string(o.name) || o.name.value.s.empty()) return where() + " has no \"name\"";
    e.name = std::move(o.name.value.s);
    if (!is_string(o.type)) return where() + " has no \"type\"";
    e.type = std::move(o.type.value.s);
    if (o.source.present) {
      if (!is_string(o.source)) return where() + ": \"source\" is not a string";
      e.source = std::move(o.source.value.s);
    }
    if (o.files.present) {
      if (!o.files.is_array) return where() + ": \"files\" is not a list";
      for (JsonScalar& f : o.files.items) {
        if (f.kind != JsonScalar::kString) return where() + ": \"files\" holds a non-string";
        std::string member = std::move(f.s);
        // The name check comes before the lookup, so a name of a form that is not allowed is
        // refused even if the archive has a member called that.
        if (!asset_sources::IsSafeRelativePath(member)) return where() + ": member name '" + member + "' is not allowed";
        if (!zip.Find(member)) return where() + ": member '" + member + "' is missing";
        e.files.push_back(std::move(member));
      }
    }
    if (o.refs.present) {
      if (!o.refs.is_array) return where() + ": \"refs\" is not a list";
      for (const JsonScalar& r : o.refs.items) {
        // This range check is what lets the second pass and Materialize use refs as positions
        // without testing them. With 3 objects, object 1 may refer to 0 and 2 only. Repeated refs
        // are accepted.
        if (r.kind != JsonScalar::kInt || r.i < 0 || r.i >= count || r.i == i) {
          return where() + ": \"refs\" holds an index that is not another object of the index";
        }
        e.refs.push_back(static_cast<int>(r.i));
      }
    }
    float v[4];
    if (o.rect.present) {
      if (!ReadFloats(o.rect, 4, v)) return where() + ": \"rect\" is not [x, y, width, height]";
      e.rect = {v[0], v[1], v[2], v[3]};
    }
    if (o.pivot.present) {
      if (!ReadFloats(o.pivot, 2, v)) return where() + ": \"pivot\" is not [x, y]";
      e.pivot = {v[0], v[1]};
    }
    if (o.border.present) {
      if (!ReadFloats(o.border, 4, v)) return where() + ": \"border\" is not [left, bottom, right, top]";
      e.border = {v[0], v[1], v[2], v[3]};
    }
    if (o.length.present) {
      if (o.length.is_array || !o.length.value.IsNumber()) return where() + ": \"length\" is not a number";
      e.length = static_cast<float>(o.length.value.Number());
    }
    out.push_back(std::move(e));
  }
  // The shape each kind needs; checked once the whole list is known.
  for (int i = 0; i < count; ++i) {
    const IndexEntry& e = out[i];
    auto where = [&] { return "object " + std::to_string(i) + " ('" + e.name + "')"; };
    // Reads e.refs[k] unchecked, so the callers test the size of refs first.
    auto ref_is = [&](std::size_t k, const char* type) { return out[e.refs[k]].type == type; };
    if (e.type == "Texture2D" || e.type == "TextAsset" || e.type == "AudioClip" || e.type == "Prefab") {
      if (e.files.size() != 1) return where() + ": a " + e.type + " has exactly one member file";
    } else if (FindDataAssetKind(e.type)) {
      if (e.files.size() != 1) return where() + ": a data asset (" + e.type + ") has exactly one member file";
    } else if (e.type == "Sprite") {
      if (e.refs.size() != 1 || !ref_is(0, "Texture2D")) return where() + ": a Sprite refers to one Texture2D";
      if (e.rect.width <= 0 || e.rect.height <= 0) return where() + ": a Sprite needs a \"rect\" with a positive size";
    } else if (e.type == "SpriteAtlas") {
      if (e.refs.empty() || !ref_is(0, "Texture2D")) return where() + ": a SpriteAtlas refers to its Texture2D first";
      for (std::size_t k = 1; k < e.refs.size(); ++k) {
        if (!ref_is(k, "Sprite")) return where() + ": a SpriteAtlas refers to its texture, then to Sprites";
      }
    } else {
      return where() + " has the unknown type '" + e.type + "'";
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {
// May throw, for example when the buffer for a large file cannot be allocated; ReadBundleFile
// turns that into an error result.
BundleReadResult ReadBundleFileUnguarded(const std::string& path) {
  BundleReadResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = "the file does not exist";
    return result;
  }
  // Read in one block of the file's size (a stream iterator copies a character at a time).
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so the position is the file's size. -1 covers both a failed
  // open and a failed tellg.
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) {
    result.error = "the file cannot be read";
    return result;
  }
  auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(size));
  in.seekg(0);
  // An empty file skips the read and is left for ZipArchive::Open to judge.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) {
    result.error = "the file cannot be read";
    return result;
  }
  return ReadBundleBytes(std::move(bytes));
}
}  // namespace

// Goes from archive to index bytes to RawIndex to checked entries, and stops at the first step
// that fails with its reason in `error`. `opened` is set only when all of them succeed, so callers
// test that. No asset member is read here, only looked up by name.
BundleReadResult ReadBundleBytes(std::shared_ptr<Bytes> bytes) {
  BundleReadResult result;
  std::string why;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(std::move(bytes), &why);
  if (!zip) {
    result.error = "not a valid bundle archive (" + why + ")";
    return result;
  }
  std::string member_error;
  // Judges the declared size before anything is inflated. A missing or unreadable index does not
  // stop here: it falls through to Read, whose error gives the reason.
  if (const ZipMember* index = zip->Find(kIndexMember);
      index && zip->CanRead(*index, &member_error) && index->size > kMaxIndexBytes) {
    result.error = "its index declares " + std::to_string(index->size) + " bytes, more than an index may have (" +
                   std::to_string(kMaxIndexBytes) + "; a damaged or forged bundle, rebuild it)";
    return result;
  }
  auto index_bytes = zip->Read(kIndexMember, &member_error);
  if (!index_bytes) {
    result.error = "the archive has no readable index (" + member_error + ")";
    return result;
  }
  const char* index_text = reinterpret_cast<const char*>(index_bytes->data());
  IndexReader reader;
  if (!nlohmann::json::sax_parse(index_text, index_text + index_bytes->size(), &reader)) {
    result.error = "the index is not valid JSON";
    return result;
  }
  OpenedBundle opened;
  if (auto problem = ParseIndex(reader.raw, *zip, opened.index)) {
    result.error = "bad index: " + *problem;
    return result;
  }
  // Moved only now, because ParseIndex looks up members in the archive.
  opened.zip = std::move(zip);
  result.opened = std::move(opened);
  return result;
}

// Reports every standard exception as a failed result, because on a worker thread there is no
// caller to catch it.
BundleReadResult ReadBundleFile(const std::string& path) {
  try {
    return ReadBundleFileUnguarded(path);
  } catch (const std::bad_alloc&) {
    BundleReadResult result;
    result.error = "not enough memory to read it";
    return result;
  } catch (const std::exception& e) {
    BundleReadResult result;
    result.error = std::string("it cannot be read (") + e.what() + ")";
    return result;
  }
}

// The key by which two spellings of one path are seen as the same bundle: "data/./a.bundle" and
// "data/a.bundle" give the same string, and links are resolved where the path exists. If that
// fails, the absolute path is tidied as text only. Errors go to `ec`, not to an exception.
std::string BundleIdentity(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(path, ec);
  if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
  return p.string();
}

namespace {
void LogDuplicate(const std::string& path) {
  Log::Error("The asset bundle '" + path +
             "' cannot be loaded because another asset bundle with the same file is already loaded. "
             "Unload the loaded one first, or use it.");
}
}  // namespace

// The part of opening that uses the AssetStore and the type registry. Both the direct and the
// asynchronous open end here, with a read that may have failed; each failure is logged once and
// gives null.
AssetBundle* FinishOpening(const std::string& path, BundleReadResult result) {
  if (!result.opened) {
    Log::Error("Unable to open the asset bundle '" + path + "': " + result.error + ".");
    return nullptr;
  }
  AssetStore& store = AssetStore::Get();
  std::string identity = BundleIdentity(path);
  // Needed even though LoadFromFile checks first: asynchronous opens have no earlier check, and
  // two of them for one file can be reading at the same time. The first to finish gets the bundle.
  if (store.FindBundleByIdentity(identity)) {
    LogDuplicate(path);
    return nullptr;
  }
  auto impl = std::make_unique<AssetBundle::Impl>();
  impl->path = path;
  impl->identity = std::move(identity);
  impl->data = std::move(*result.opened);
  const std::size_t n = impl->data.index.size();
  // The four lists run parallel to the index and keep this size while objects load, so references
  // into them stay good during nested loads.
  impl->types.resize(n);
  impl->loaded.resize(n);
  impl->loading.assign(n, false);
  impl->failed.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Resolved up front so that lookups can filter by type without loading anything. One
    // unregistered type refuses the whole bundle.
    impl->types[i] = TypeRegistry::Get().Find(std::string_view(impl->data.index[i].type));
    if (!impl->types[i]) {
      Log::Error("Unable to open the asset bundle '" + path + "': the type '" + impl->data.index[i].type +
                 "' is not registered.");
      return nullptr;
    }
  }
  auto bundle = std::make_unique<AssetBundle>(std::move(impl));
  bundle->SetName(std::filesystem::path(path).filename().string());
  return store.AddBundle(std::move(bundle));
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Loading objects

Asset* AssetBundle::Impl::Materialize(std::size_t i) {
  // An object still held here is handed out again, so repeated loads give the same pointer, and
  // sprites of one texture share it.
  if (Asset* a = loaded[i].get()) return a;
  if (loading[i]) return nullptr;  // cannot happen with a checked index; guards a cycle all the same
  const detail::IndexEntry& e = data.index[i];
  auto report = [&](const std::string& why) {
    Log::Error("Cannot load '" + e.name + "' (" + e.type + ") from the asset bundle '" + path + "': " + why + ".");
  };
  // The bundle's bytes do not change: an object that failed fails again, without reading its
  // member again (a member that inflates hugely would cost that time at every load).
  if (failed[i]) {
    report(*failed[i]);
    return nullptr;
  }
  // Records the reason before logging it. Only failures that go through here are remembered; if an
  // exception leaves this method, the next load tries again.
  auto fail = [&](const std::string& why) -> Asset* {
    failed[i] = why;
    report(why);
    return nullptr;
  };
  // Clears the flag on every way out, exceptions included. A flag left set would make later loads
  // of a failed object return null at the test above, with nothing logged.
  struct Guard {
    std::vector<bool>& flags;
    std::size_t i;
    ~Guard() { flags[i] = false; }
  } guard{loading, i};
  loading[i] = true;

  std::unique_ptr<Asset> made;
  std::string error;
  // files[0] exists for the kinds that call this, because ParseIndex requires exactly one member
  // file of them. Sprites and atlases have no such guarantee and do not call it.
  auto member = [&]() -> std::optional<Bytes> { return data.zip->Read(e.files[0], &error); };
  if (e.type == "Texture2D") {
    // The header first, from the member's first bytes: an image that cannot be used is refused
    // before the whole member is inflated.
    const detail::ZipMember* file = data.zip->Find(e.files[0]);
    if (!file) return fail("member '" + e.files[0] + "' is missing");
    auto start = data.zip->ReadStart(*file, kImageHeaderBytes, &error);
    if (!start) return fail(error);
    if (!CheckImageHeader(*start, file->size, &error)) return fail(e.files[0] + ": " + error);
    // Frees the header bytes before the whole member is read.
    start.reset();
    auto bytes = member();
    if (!bytes) return fail(error);
    auto image = DecodeImage(*bytes, &error);  // the declared size is checked before decoding
    if (!image) return fail(error);
    auto texture = std::make_unique<Texture2D>(e.name, image->width, image->height);
    texture->SetPixels(std::move(image->rgba));
    made = std::move(texture);
  } else if (e.type == "Sprite") {
    // The cast of a null result is null, so one test covers a texture that failed to load. The
    // texture's own failure is logged by the nested call, then the sprite's.
    auto* texture = dynamic_cast<Texture2D*>(Materialize(static_cast<std::size_t>(e.refs[0])));
    if (!texture) return fail("its texture cannot be loaded");
    // The index measures the rectangle from the top of the image while a Sprite counts from the
    // bottom, so the flip needs the decoded texture's height.
    Rect rect = asset_sources::FlipToBottomLeft(e.rect, texture->Height());
    // The index holds the pivot as a share of the rectangle and Sprite wants pixels: (0.5, 0.5) in
    // a 64 by 32 rectangle becomes (32, 16).
    made = std::make_unique<Sprite>(e.name, texture, rect, Vector2{e.pivot.x * rect.width, e.pivot.y * rect.height},
                                    e.border);
  } else if (e.type == "SpriteAtlas") {
    auto* texture = dynamic_cast<Texture2D*>(Materialize(static_cast<std::size_t>(e.refs[0])));
    if (!texture) return fail("its texture cannot be loaded");
    std::vector<Sprite*> sprites;
    for (std::size_t k = 1; k < e.refs.size(); ++k) {
      // A sprite that cannot be loaded is left out, with its own error logged, and the atlas still
      // loads with the others.
      if (auto* s = dynamic_cast<Sprite*>(Materialize(static_cast<std::size_t>(e.refs[k])))) sprites.push_back(s);
    }
    made = std::make_unique<SpriteAtlas>(e.name, texture, std::move(sprites));
  } else if (e.type == "TextAsset") {
    auto bytes = member();
    if (!bytes) return fail(error);
    made = std::make_unique<TextAsset>(e.name, std::move(*bytes));
  } else if (e.type == "AudioClip") {
    // Decoded in full; the index's "length" is informative (the samples say how long it is).
    auto bytes = member();
    if (!bytes) return fail(error);
    auto samples = asset_sources::DecodeAudio(*bytes, &error);
    if (!samples) return fail(e.files[0] + ": " + error);
    made = std::make_unique<AudioClip>(e.name, std::move(samples));
  } else if (e.type == "Prefab") {
    auto bytes = member();
    if (!bytes) return fail(error);
    auto doc = SceneDocument::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                    path + ":" + e.files[0], &error);
    if (!doc) return fail(error);
    if (doc->RootCount() != 1) return fail("a prefab has exactly one root object");
    made = std::make_unique<Prefab>(e.name, std::move(doc), self);
  } else if (FindDataAssetKind(e.type)) {
    auto bytes = member();
    if (!bytes) return fail(error);
    made = MakeDataAsset(e.name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error);
    if (!made) return fail(error);
    // The member's content decides what MakeDataAsset builds, so the result is compared with the
    // type the index promised; a derived type passes. Without this, LoadAsset, which filters by
    // the index type, could return an object of another type.
    if (!made->GetTypeInfo() || !made->GetTypeInfo()->IsA(*types[i])) {
      return fail("its member file holds another kind of data asset");
    }
  } else {
    return fail("unknown type");
  }
  loaded[i] = std::move(made);
  return loaded[i].get();
}

// Prefabs made by Materialize are given this back pointer, so it is set before any load can
// happen.
AssetBundle::AssetBundle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

AssetBundle::~AssetBundle() {
  MarkDead();
  // Objects go before the archive they were read from; sprites before their textures do not
  // matter (references between assets are Refs).
  impl_->loaded.clear();
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  // Spares reading a file that is already loaded. FinishOpening makes the same check again for
  // opens that did not come through here.
  if (detail::AssetStore::Get().FindBundleByIdentity(detail::BundleIdentity(path))) {
    detail::LogDuplicate(path);
    return nullptr;
  }
  return detail::FinishOpening(path, detail::ReadBundleFile(path));
}

// Names need not be unique, so the type picks among them: asking for a Sprite passes over a
// Texture2D of the same name without decoding it. A candidate that fails to load is logged and the
// next one tried; null means none was left.
Asset* AssetBundle::LoadAsset(std::string_view name, const TypeInfo& type) {
  for (std::size_t i : impl_->Candidates(name)) {
    if (!impl_->types[i]->IsA(type)) continue;
    if (Asset* a = impl_->Materialize(i)) return a;
  }
  return nullptr;
}

Asset* AssetBundle::LoadAsset(std::string_view name) {
  for (std::size_t i : impl_->Candidates(name)) {
    if (Asset* a = impl_->Materialize(i)) return a;
  }
  return nullptr;
}

// Loads in index order and leaves out what fails, so the result can be shorter than
// GetAllAssetNames.
std::vector<Asset*> AssetBundle::LoadAllAssets() {
  std::vector<Asset*> out;
  for (std::size_t i = 0; i < impl_->data.index.size(); ++i) {
    if (Asset* a = impl_->Materialize(i)) out.push_back(a);
  }
  return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const auto& e : impl_->data.index) out.push_back(e.name);
  return out;
}

// Looks at names only: true does not promise that the object can be loaded.
bool AssetBundle::Contains(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->data.index.size(); ++i) {
    if (impl_->Matches(i, name)) return true;
  }
  return false;
}

const std::string& AssetBundle::Path() const { return impl_->path; }

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // Destroys this object: nothing may touch a member after the call.
  detail::AssetStore::Get().RemoveBundle(this, unloadAllLoadedObjects);
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() { return detail::AssetStore::Get().Bundles(); }

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  for (AssetBundle* b : detail::AssetStore::Get().Bundles()) b->Unload(unloadAllObjects);
}

// ---------------------------------------------------------------------------------------------
// Asynchronous requests

namespace {

// The frame and epoch are taken when the gate is constructed, so building a request's Impl is what
// starts its wait. A request made in frame 10 opens in frame 11; without a current engine it is
// open at once.
struct FrameGate {
  std::int64_t start_frame = Time::FrameCount();
  std::uint64_t epoch = Engine::Epoch();
  bool HasEngine() const { return Engine::Current() != nullptr; }
  // Completion is seen no earlier than the frame after the request, and never by another engine.
  bool Open() const { return !HasEngine() || Time::FrameCount() > start_frame; }
  // A changed epoch means the engine that asked is gone; the requests then finish empty and do not
  // put objects into the new one.
  bool SameEngine() const { return Engine::Epoch() == epoch; }
};

// The threads that read bundle files for asynchronous opens: kept for the process and waiting
// for work, so a read starts at once. (A thread started for each read waited to be scheduled,
// which on a busy machine cost more than reading a small bundle.) A new thread is started only
// when every one is busy, up to kMaxThreads; reads start in the order asked. The process's exit
// lets the queued reads finish, then joins the threads.
class BundleReader {
 public:
  static constexpr std::size_t kMaxThreads = 4;

  static BundleReader& Get() {
    static BundleReader reader;
    return reader;
  }
  // Throws std::system_error when no thread runs and none can be started.
  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // Compared with the queue length and not with zero, because a thread that was notified still
    // counts as idle until it gets the mutex. With one idle thread, a first job gives 1 < 1 and
    // starts nothing; a second posted before it wakes gives 1 < 2 and starts another thread.
    if (idle_ < jobs_.size() && threads_.size() < kMaxThreads) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        // If other threads exist the job stays queued and one of them will take it. If there are
        // none nobody would, so it is taken back; it is still the last one because the mutex is
        // held throughout.
        if (threads_.empty()) {
          jobs_.pop_back();
          throw;
        }
      }
    }
    wake_.notify_one();
  }
  ~BundleReader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which the threads need in order to finish. They do not touch
    // threads_ themselves.
    for (std::thread& t : threads_) t.join();
  }

 private:
  BundleReader() = default;
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      ++idle_;
      // The condition is tested before waiting, so a thread started by Post finds its job even
      // though the notification came before it was listening.
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, nothing left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // Released while the job runs, so that other threads can take jobs and Post does not wait
      // for a file read.
      lock.unlock();
      job();  // never throws (see LoadFromFileAsync)
      // Destroys what the job captured while the mutex is free; otherwise the end of the loop body
      // would do it with the mutex held.
      job = nullptr;
      lock.lock();
    }
  }

  // Guards the queue, idle_, stop_ and, in Post, threads_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

// Moves one way: reading, then read_done once the result is there, then finished once it has been
// taken. `bundle` stays empty if opening failed or the engine changed.
struct AssetBundleCreateRequest::Impl {
  std::string path;
  FrameGate gate;
  std::future<detail::BundleReadResult> reading;
  bool finished = false;
  bool read_done = false;
  Ref<AssetBundle> bundle;
};

AssetBundleCreateRequest::AssetBundleCreateRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AssetBundleCreateRequest::~AssetBundleCreateRequest() = default;

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto impl = std::make_unique<AssetBundleCreateRequest::Impl>();
  impl->path = path;
  // The work counts until the result is in the future, so a frame that finds no work pending
  // finds the result there.
  auto promise = std::make_shared<std::promise<detail::BundleReadResult>>();
  impl->reading = promise->get_future();
  auto work = std::make_shared<BackgroundWork::Token>(BackgroundWork::Begin());
  try {
    BundleReader::Get().Post([path, promise, work]() noexcept {
      try {
        promise->set_value(detail::ReadBundleFile(path));  // ReadBundleFile never throws
      } catch (...) {
      }
      work->Done();
    });
  } catch (const std::system_error& e) {
    detail::BundleReadResult failed;
    failed.error = std::string("no thread could be started to read it (") + e.what() + ")";
    // The failure takes the ordinary path: the future becomes ready, and a later IsDone logs the
    // error through FinishOpening and leaves the bundle empty.
    promise->set_value(std::move(failed));
    work->Done();
  }
  return std::make_shared<AssetBundleCreateRequest>(std::move(impl));
}

// Does not block, and does the last step of opening itself, on the thread that polls. Until
// someone calls this, directly or through Progress or GetAssetBundle, a bundle whose file has been
// read is not registered.
bool AssetBundleCreateRequest::IsDone() const {
  Impl& s = *impl_;
  if (s.finished) return true;
  if (!s.read_done) {
    if (s.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    s.read_done = true;
  }
  if (!s.gate.Open()) return false;
  // Set before the result is taken because a future can be read only once; later calls return at
  // the top.
  s.finished = true;
  detail::BundleReadResult result = s.reading.get();
  if (!s.gate.SameEngine()) return true;
  s.bundle = detail::FinishOpening(s.path, std::move(result));
  return true;
}

// 0 while the file is being read, 0.9 when it is read but the gate is still closed, 1 when
// finished. IsDone runs first so that read_done is current. A failed open also ends at 1.
float AssetBundleCreateRequest::Progress() const {
  if (IsDone()) return 1.0f;
  return impl_->read_done ? 0.9f : 0.0f;
}

// Called for its effect: it finishes the opening if it can. The result is null before that, after
// a failure, and once the bundle has been unloaded.
AssetBundle* AssetBundleCreateRequest::GetAssetBundle() const {
  IsDone();
  return impl_->bundle.Get();
}

// When `all` is set, name and type are not used. `type` is a plain pointer, so the TypeInfo must
// outlive the request. The results are Refs, so assets destroyed later drop out of what the
// getters return.
struct AssetBundleRequest::Impl {
  Ref<AssetBundle> bundle;
  std::string name;
  const TypeInfo* type = nullptr;
  bool all = false;
  FrameGate gate;
  bool finished = false;
  std::vector<Ref<Asset>> results;
};

AssetBundleRequest::AssetBundleRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AssetBundleRequest::~AssetBundleRequest() = default;

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const TypeInfo& type) {
  auto impl = std::make_unique<AssetBundleRequest::Impl>();
  impl->bundle = this;
  impl->name = std::string(name);
  impl->type = &type;
  return std::make_shared<AssetBundleRequest>(std::move(impl));
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
  auto impl = std::make_unique<AssetBundleRequest::Impl>();
  impl->bundle = this;
  impl->all = true;
  return std::make_shared<AssetBundleRequest>(std::move(impl));
}

// No thread is involved: the first call after the gate opens loads everything at once, in that
// call, so a large LoadAllAssetsAsync costs its full time in one frame. A failed load still counts
// as done, with no results.
bool AssetBundleRequest::IsDone() const {
  Impl& s = *impl_;
  if (s.finished) return true;
  if (!s.gate.Open()) return false;
  // Set before loading, so that a call arriving while the load runs returns at the top and does
  // not start it again.
  s.finished = true;
  AssetBundle* b = s.gate.SameEngine() ? s.bundle.Get() : nullptr;
  if (!b) return true;  // the bundle was unloaded meanwhile: nothing
  if (s.all) {
    for (Asset* a : b->LoadAllAssets()) s.results.emplace_back(a);
  } else if (Asset* a = b->LoadAsset(s.name, *s.type)) {
    s.results.emplace_back(a);
  }
  return true;
}

float AssetBundleRequest::Progress() const { return IsDone() ? 1.0f : 0.0f; }

// The first result still alive; null before the request is done, when nothing was loaded, or when
// the assets have since been destroyed.
Asset* AssetBundleRequest::GetAsset() const {
  IsDone();
  for (const auto& r : impl_->results) {
    if (Asset* a = r.Get()) return a;
  }
  return nullptr;
}

std::vector<Asset*> AssetBundleRequest::AllAssets() const {
  IsDone();
  std::vector<Asset*> out;
  for (const auto& r : impl_->results) {
    if (Asset* a = r.Get()) out.push_back(a);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {
// A script may pass nil where a class is expected; this makes it an error the script sees before
// the pointer is dereferenced.
const TypeInfo& Need(const TypeInfo* type) {
  if (!type) throw ValueError("a type is needed (pass a class)");
  return *type;
}

// A bundle file a script names lies inside the app's own folders (persistent data, which holds
// the patch folder, or streaming assets); anything else is a Lua error and nothing is read.
const std::string& ScriptBundlePath(const std::string& path, const char* what) {
  if (IsInsideFolder(path, Application::PersistentDataPath()) ||
      IsInsideFolder(path, Application::StreamingAssetsPath())) {
    return path;
  }
  throw ValueError(Format("AssetBundle.{0}: the path '{1}' is refused: bundle files lie inside the app's folders ({2}, {3})",
                          what, path, Application::PersistentDataPath(), Application::StreamingAssetsPath()));
}
}  // namespace

ENGINE_REGISTER_CLASS(AssetBundle, "AssetBundle") {
  c.Property("name", [](AssetBundle& self) { return self.Name(); });
  c.StaticMethod("LoadFromFile",
                 [](std::string path) { return AssetBundle::LoadFromFile(ScriptBundlePath(path, "LoadFromFile")); });
  c.StaticMethod("LoadFromFileAsync", [](std::string path) {
    return AssetBundle::LoadFromFileAsync(ScriptBundlePath(path, "LoadFromFileAsync"));
  });
  c.StaticMethod("GetAllLoadedAssetBundles", [] { return AssetBundle::GetAllLoadedAssetBundles(); });
  c.StaticMethod("UnloadAllAssetBundles", [](bool objects) { AssetBundle::UnloadAllAssetBundles(objects); });
  // Registered twice under one name: with a name alone the first candidate that loads is returned,
  // whatever its type; with a class as well, only objects of that type are considered.
  c.Method("LoadAsset", [](AssetBundle& self, std::string name) { return self.LoadAsset(name); });
  c.Method("LoadAsset", [](AssetBundle& self, std::string name, const TypeInfo* type) {
    return self.LoadAsset(name, Need(type));
  });
  c.Method("LoadAssetAsync", [](AssetBundle& self, std::string name, const TypeInfo* type) {
    return self.LoadAssetAsync(name, Need(type));
  });
  c.Method("LoadAllAssets", &AssetBundle::LoadAllAssets);
  c.Method("LoadAllAssetsAsync", &AssetBundle::LoadAllAssetsAsync);
  c.Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames);
  c.Method("Contains", [](AssetBundle& self, std::string name) { return self.Contains(name); });
  c.Method("Unload", &AssetBundle::Unload);
}

ENGINE_REGISTER_CLASS(AssetBundleCreateRequest, "AssetBundleCreateRequest") {
  // Reading any of these properties polls the request, so a script that only watches progress
  // still brings it to its end.
  c.Property("isDone", &AssetBundleCreateRequest::IsDone);
  c.Property("progress", &AssetBundleCreateRequest::Progress);
  c.Property("assetBundle", &AssetBundleCreateRequest::GetAssetBundle);
}

ENGINE_REGISTER_CLASS(AssetBundleRequest, "AssetBundleRequest") {
  c.Property("isDone", &AssetBundleRequest::IsDone);
  c.Property("progress", &AssetBundleRequest::Progress);
  c.Property("asset", &AssetBundleRequest::GetAsset);
  c.Property("allAssets", &AssetBundleRequest::AllAssets);
}

}  // namespace engine
