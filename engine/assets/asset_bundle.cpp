#include "engine/assets/asset_bundle.h"

#include "engine/assets/image.h"

#include "engine/core/background_work.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_set>

#include "engine/assets/asset_sources.h"
#include "engine/assets/audio_decoder.h"
#include "engine/assets/asset_store.h"
#include "engine/assets/bundle_impl.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/prefab.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace detail {

namespace {

constexpr const char* kIndexMember = "index.json";
constexpr int kFormatVersion = 1;

bool ReadFloats(const nlohmann::json& j, std::size_t n, float* out) {
  if (!j.is_array() || j.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// The names of the archive's members, to check those an index names without a search each.
std::unordered_set<std::string_view> MemberNames(zip_t* zip) {
  std::unordered_set<std::string_view> names;
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  names.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(n, 0)));
  for (zip_int64_t i = 0; i < n; ++i) {
    if (const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) names.insert(name);
  }
  return names;
}

std::optional<std::string> ParseIndex(const nlohmann::json& root, zip_t* zip, std::vector<IndexEntry>& out) {
  if (!root.is_object()) return "the index is not a JSON object";
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer()) return "the index has no \"version\"";
  if (version->get<int>() > kFormatVersion) {
    return "the bundle has format version " + std::to_string(version->get<int>()) + "; this build reads version " +
           std::to_string(kFormatVersion) + " (rebuild it with this build's bundle_builder)";
  }
  auto objects = root.find("objects");
  if (objects == root.end() || !objects->is_array()) return "the index has no \"objects\" list";
  const int count = static_cast<int>(objects->size());
  const std::unordered_set<std::string_view> members = MemberNames(zip);  // names live as long as `zip`
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto& o = (*objects)[i];
    IndexEntry e;
    // Where a problem is, for its message (made only when there is one).
    auto where = [&] { return "object " + std::to_string(i) + (e.name.empty() ? "" : " ('" + e.name + "')"); };
    if (!o.is_object()) return where() + " is not a JSON object";
    // The field named `key`, or null.
    auto field = [&](const char* key) -> const nlohmann::json* {
      auto it = o.find(key);
      return it == o.end() ? nullptr : &*it;
    };
    const nlohmann::json* name = field("name");
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) {
      return where() + " has no \"name\"";
    }
    e.name = name->get<std::string>();
    if (!field("type") || !(*field("type")).is_string()) return where() + " has no \"type\"";
    e.type = (*field("type")).get<std::string>();
    if (field("source")) {
      if (!(*field("source")).is_string()) return where() + ": \"source\" is not a string";
      e.source = (*field("source")).get<std::string>();
    }
    if (field("files")) {
      if (!(*field("files")).is_array()) return where() + ": \"files\" is not a list";
      for (const auto& f : (*field("files"))) {
        if (!f.is_string()) return where() + ": \"files\" holds a non-string";
        std::string member = f.get<std::string>();
        if (!asset_sources::IsSafeRelativePath(member)) return where() + ": member name '" + member + "' is not allowed";
        if (!members.count(member)) return where() + ": member '" + member + "' is missing";
        e.files.push_back(std::move(member));
      }
    }
    if (field("refs")) {
      if (!(*field("refs")).is_array()) return where() + ": \"refs\" is not a list";
      for (const auto& r : (*field("refs"))) {
        if (!r.is_number_integer() || r.get<int>() < 0 || r.get<int>() >= count || r.get<int>() == i) {
          return where() + ": \"refs\" holds an index that is not another object of the index";
        }
        e.refs.push_back(r.get<int>());
      }
    }
    float v[4];
    if (field("rect")) {
      if (!ReadFloats((*field("rect")), 4, v)) return where() + ": \"rect\" is not [x, y, width, height]";
      e.rect = {v[0], v[1], v[2], v[3]};
    }
    if (field("pivot")) {
      if (!ReadFloats((*field("pivot")), 2, v)) return where() + ": \"pivot\" is not [x, y]";
      e.pivot = {v[0], v[1]};
    }
    if (field("border")) {
      if (!ReadFloats((*field("border")), 4, v)) return where() + ": \"border\" is not [left, bottom, right, top]";
      e.border = {v[0], v[1], v[2], v[3]};
    }
    if (field("length")) {
      if (!(*field("length")).is_number()) return where() + ": \"length\" is not a number";
      e.length = (*field("length")).get<float>();
    }
    out.push_back(std::move(e));
  }
  // The shape each kind needs; checked once the whole list is known.
  for (int i = 0; i < count; ++i) {
    const IndexEntry& e = out[i];
    auto where = [&] { return "object " + std::to_string(i) + " ('" + e.name + "')"; };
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

std::optional<Bytes> ReadZipMember(zip_t* zip, std::uint64_t archive_bytes, const std::string& name,
                                   std::string* error) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (error) *error = "member '" + name + "' is missing";
    return std::nullopt;
  }
  // Deflate expands at most 1032 times; a stored member is as large as its compressed bytes.
  constexpr std::uint64_t kMaxRatio = 1032;
  const bool has_comp = (st.valid & ZIP_STAT_COMP_SIZE) != 0;
  const std::uint64_t comp = has_comp ? st.comp_size : archive_bytes;
  const std::uint64_t possible = comp > archive_bytes / kMaxRatio + 1 ? kMaxBundleMemberBytes : comp * kMaxRatio + 64;
  if (comp > archive_bytes || st.size > possible || st.size > kMaxBundleMemberBytes) {
    if (error) {
      *error = "member '" + name + "' declares " + std::to_string(st.size) +
               " bytes, more than the archive of " + std::to_string(archive_bytes) +
               " bytes can hold (a damaged or forged bundle; rebuild it)";
    }
    return std::nullopt;
  }
  zip_file_t* f = (st.valid & ZIP_STAT_INDEX) ? zip_fopen_index(zip, st.index, 0) : zip_fopen(zip, name.c_str(), 0);
  if (!f) {
    if (error) *error = "member '" + name + "' cannot be opened: " + zip_strerror(zip);
    return std::nullopt;
  }
  Bytes data(static_cast<std::size_t>(st.size));
  zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
  bool ok = got == static_cast<zip_int64_t>(data.size());
  std::string reason = ok ? "" : zip_file_strerror(f);
  zip_fclose(f);
  if (!ok) {
    if (error) *error = "member '" + name + "' cannot be read: " + reason;
    return std::nullopt;
  }
  return data;
}

namespace {
BundleReadResult ReadBundleFileUnguarded(const std::string& path) {
  BundleReadResult result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = "the file does not exist";
    return result;
  }
  // Read in one block of the file's size (a stream iterator copies a character at a time).
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) {
    result.error = "the file cannot be read";
    return result;
  }
  auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes->data()), size)) {
    result.error = "the file cannot be read";
    return result;
  }
  return ReadBundleBytes(std::move(bytes));
}
}  // namespace

BundleReadResult ReadBundleBytes(std::shared_ptr<Bytes> bytes) {
  BundleReadResult result;
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &zerr);
  if (!src) {
    result.error = std::string("the archive cannot be read: ") + zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return result;
  }
  ZipPtr zip(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!zip) {
    zip_source_free(src);
    result.error = std::string("not a valid bundle archive (") + zip_error_strerror(&zerr) + ")";
    zip_error_fini(&zerr);
    return result;
  }
  zip_error_fini(&zerr);
  std::string member_error;
  auto index_bytes = ReadZipMember(zip.get(), bytes->size(), kIndexMember, &member_error);
  if (!index_bytes) {
    result.error = "the archive has no readable index (" + member_error + ")";
    return result;
  }
  const char* index_text = reinterpret_cast<const char*>(index_bytes->data());
  nlohmann::json root = nlohmann::json::parse(index_text, index_text + index_bytes->size(), nullptr, false);
  if (root.is_discarded()) {
    result.error = "the index is not valid JSON";
    return result;
  }
  OpenedBundle opened;
  if (auto problem = ParseIndex(root, zip.get(), opened.index)) {
    result.error = "bad index: " + *problem;
    return result;
  }
  opened.bytes = std::move(bytes);
  opened.zip = std::move(zip);
  result.opened = std::move(opened);
  return result;
}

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

AssetBundle* FinishOpening(const std::string& path, BundleReadResult result) {
  if (!result.opened) {
    Log::Error("Unable to open the asset bundle '" + path + "': " + result.error + ".");
    return nullptr;
  }
  AssetStore& store = AssetStore::Get();
  std::string identity = BundleIdentity(path);
  if (store.FindBundleByIdentity(identity)) {
    LogDuplicate(path);
    return nullptr;
  }
  auto impl = std::make_unique<AssetBundle::Impl>();
  impl->path = path;
  impl->identity = std::move(identity);
  impl->data = std::move(*result.opened);
  const std::size_t n = impl->data.index.size();
  impl->types.resize(n);
  impl->loaded.resize(n);
  impl->loading.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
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
  if (Asset* a = loaded[i].get()) return a;
  if (loading[i]) return nullptr;  // cannot happen with a checked index; guards a cycle all the same
  const detail::IndexEntry& e = data.index[i];
  auto fail = [&](const std::string& why) -> Asset* {
    Log::Error("Cannot load '" + e.name + "' (" + e.type + ") from the asset bundle '" + path + "': " + why + ".");
    return nullptr;
  };
  struct Guard {
    std::vector<bool>& flags;
    std::size_t i;
    ~Guard() { flags[i] = false; }
  } guard{loading, i};
  loading[i] = true;

  std::unique_ptr<Asset> made;
  std::string error;
  auto member = [&]() -> std::optional<Bytes> { return detail::ReadZipMember(data.zip.get(), data.bytes ? data.bytes->size() : 0, e.files[0], &error); };
  if (e.type == "Texture2D") {
    auto bytes = member();
    if (!bytes) return fail(error);
    auto image = DecodeImage(*bytes, &error);  // the declared size is checked before decoding
    if (!image) return fail(error);
    auto texture = std::make_unique<Texture2D>(e.name, image->width, image->height);
    texture->SetPixels(std::move(image->rgba));
    made = std::move(texture);
  } else if (e.type == "Sprite") {
    auto* texture = dynamic_cast<Texture2D*>(Materialize(static_cast<std::size_t>(e.refs[0])));
    if (!texture) return fail("its texture cannot be loaded");
    Rect rect = asset_sources::FlipToBottomLeft(e.rect, texture->Height());
    made = std::make_unique<Sprite>(e.name, texture, rect, Vector2{e.pivot.x * rect.width, e.pivot.y * rect.height},
                                    e.border);
  } else if (e.type == "SpriteAtlas") {
    auto* texture = dynamic_cast<Texture2D*>(Materialize(static_cast<std::size_t>(e.refs[0])));
    if (!texture) return fail("its texture cannot be loaded");
    std::vector<Sprite*> sprites;
    for (std::size_t k = 1; k < e.refs.size(); ++k) {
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
    if (!made->GetTypeInfo() || !made->GetTypeInfo()->IsA(*types[i])) {
      return fail("its member file holds another kind of data asset");
    }
  } else {
    return fail("unknown type");
  }
  loaded[i] = std::move(made);
  return loaded[i].get();
}

AssetBundle::AssetBundle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

AssetBundle::~AssetBundle() {
  MarkDead();
  // Objects go before the archive they were read from; sprites before their textures do not
  // matter (references between assets are Refs).
  impl_->loaded.clear();
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  if (detail::AssetStore::Get().FindBundleByIdentity(detail::BundleIdentity(path))) {
    detail::LogDuplicate(path);
    return nullptr;
  }
  return detail::FinishOpening(path, detail::ReadBundleFile(path));
}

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

struct FrameGate {
  std::int64_t start_frame = Time::FrameCount();
  std::uint64_t epoch = Engine::Epoch();
  bool HasEngine() const { return Engine::Current() != nullptr; }
  // Completion is seen no earlier than the frame after the request, and never by another engine.
  bool Open() const { return !HasEngine() || Time::FrameCount() > start_frame; }
  bool SameEngine() const { return Engine::Epoch() == epoch; }
};

}  // namespace

struct AssetBundleCreateRequest::Impl {
  std::string path;
  FrameGate gate;
  std::future<detail::BundleReadResult> reading;
  std::future<void> runner;  // the reading thread, joined when the request goes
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
    impl->runner = std::async(std::launch::async, [path, promise, work] {
      promise->set_value(detail::ReadBundleFile(path));
      work->Done();
    });
  } catch (const std::system_error& e) {
    detail::BundleReadResult failed;
    failed.error = std::string("no thread could be started to read it (") + e.what() + ")";
    promise->set_value(std::move(failed));
    work->Done();
  }
  return std::make_shared<AssetBundleCreateRequest>(std::move(impl));
}

bool AssetBundleCreateRequest::IsDone() const {
  Impl& s = *impl_;
  if (s.finished) return true;
  if (!s.read_done) {
    if (s.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    s.read_done = true;
  }
  if (!s.gate.Open()) return false;
  s.finished = true;
  detail::BundleReadResult result = s.reading.get();
  if (!s.gate.SameEngine()) return true;
  s.bundle = detail::FinishOpening(s.path, std::move(result));
  return true;
}

float AssetBundleCreateRequest::Progress() const {
  if (IsDone()) return 1.0f;
  return impl_->read_done ? 0.9f : 0.0f;
}

AssetBundle* AssetBundleCreateRequest::GetAssetBundle() const {
  IsDone();
  return impl_->bundle.Get();
}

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

bool AssetBundleRequest::IsDone() const {
  Impl& s = *impl_;
  if (s.finished) return true;
  if (!s.gate.Open()) return false;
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
const TypeInfo& Need(const TypeInfo* type) {
  if (!type) throw ValueError("a type is needed (pass a class)");
  return *type;
}
}  // namespace

ENGINE_REGISTER_CLASS(AssetBundle, "AssetBundle") {
  c.Property("name", [](AssetBundle& self) { return self.Name(); });
  c.StaticMethod("LoadFromFile", [](std::string path) { return AssetBundle::LoadFromFile(path); });
  c.StaticMethod("LoadFromFileAsync", [](std::string path) { return AssetBundle::LoadFromFileAsync(path); });
  c.StaticMethod("GetAllLoadedAssetBundles", [] { return AssetBundle::GetAllLoadedAssetBundles(); });
  c.StaticMethod("UnloadAllAssetBundles", [](bool objects) { AssetBundle::UnloadAllAssetBundles(objects); });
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
