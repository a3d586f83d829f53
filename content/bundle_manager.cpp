#include "content/bundle_manager.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "content/path_manager.h"
#include "content/per_run.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

// A bundle file and the operations that use it.
struct SharedBundleFile {
  engine::Ref<engine::AssetBundle> bundle;
  std::shared_ptr<engine::AssetBundleCreateRequest> request;
  int users = 0;
  std::shared_ptr<const AssetOperation::ObjectList> allObjects;  // of `bundle`
  const engine::AssetBundle* allObjectsOf = nullptr;

  // The open bundle, or none; `inFlight` (when given) tells whether its read is still running.
  // The request is asked once, so the two answers agree when the read ends meanwhile.
  engine::AssetBundle* Loaded(bool* inFlight = nullptr) {
    bool running = false;
    if (!bundle && request) {
      running = !request->IsDone();
      if (!running) bundle = engine::Ref<engine::AssetBundle>(request->GetAssetBundle());
    }
    if (inFlight) *inFlight = running;
    return bundle.Get();
  }
};

// The registries of one run.
struct BundleManagerState {
  std::unordered_map<std::string, SharedBundleFile> s_Files;
  std::shared_ptr<BundleManifest> bundleManifest;
  std::unordered_map<std::string, std::shared_ptr<BundleOperation>> s_Bundles;
  std::vector<std::shared_ptr<BundleOperation>> s_BundleRequests;  // polled each update
  std::deque<std::shared_ptr<BundleOperation>> s_Bundles2Load;     // pending, not yet started
  std::vector<std::shared_ptr<BundleOperation>> s_BundlesByLoading;
  std::vector<std::shared_ptr<BundleOperation>> s_UnusedBundles;
  // Bundle file names searched for in the frame `resolvedFrame`, with what was found: the keys
  // of one file (often hundreds) resolve with one search per frame.
  std::unordered_map<std::string, std::string> resolved;
  std::int64_t resolvedFrame = -1;

  BundleManagerState() {
    s_Bundles.reserve(32);
    s_BundleRequests.reserve(32);
    s_BundlesByLoading.reserve(8);
    s_UnusedBundles.reserve(8);
  }
  ~BundleManagerState() {
    // Operations of a dependency cycle hold one another; let them go.
    for (auto& [key, op] : s_Bundles) op->dependencies_.clear();
    for (auto& op : s_BundleRequests) op->dependencies_.clear();
  }
};

namespace {

BundleManagerState& S() { return content_detail::PerRun<BundleManagerState>(); }

template <class List>
void RemoveOne(List& list, const std::shared_ptr<BundleOperation>& op) {
  auto it = std::find(list.begin(), list.end(), op);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BundleOperation

BundleOperation::~BundleOperation() = default;

engine::AssetBundle* BundleOperation::assetBundle() const { return dynamic_cast<engine::AssetBundle*>(asset()); }

std::shared_ptr<const AssetOperation::ObjectList> BundleOperation::AllObjects() {
  engine::AssetBundle* bundle = assetBundle();
  if (!bundle) return nullptr;
  auto& files = S().s_Files;
  auto it = file_.empty() ? files.end() : files.find(file_);
  if (it == files.end()) return ToObjectList(bundle->LoadAllAssets());
  SharedBundleFile& shared = it->second;
  if (!shared.allObjects || shared.allObjectsOf != bundle) {
    shared.allObjects = ToObjectList(bundle->LoadAllAssets());
    shared.allObjectsOf = bundle;
  }
  return shared.allObjects;
}

void BundleOperation::Fail(std::string text) {
  engine::Log::Error("Bundle load failed: " + text);
  error(std::move(text));
  m_BundleRequest.reset();
  SetAsset(nullptr);
  ReleaseFile();
  SetLoadState(LoadState::Loaded);
}

SharedBundleFile& BundleOperation::UseFile(const std::string& file) {
  SharedBundleFile& shared = S().s_Files[file];
  if (file_ != file) {
    ReleaseFile();
    ++shared.users;
    file_ = file;
  }
  return shared;
}

void BundleOperation::ReleaseFile() {
  if (file_.empty()) return;
  auto& files = S().s_Files;
  auto it = files.find(file_);
  file_.clear();
  if (it == files.end() || --it->second.users > 0) return;
  if (engine::AssetBundle* bundle = it->second.Loaded()) bundle->Unload(true);
  files.erase(it);
}

std::string BundleOperation::ResolveFile() {
  std::shared_ptr<BundleManifest> manifest = BundleManager::bundleManifest();
  const BundleInfo* info = manifest ? manifest->Get(url) : nullptr;
  if (!info) {
    Fail(engine::Format("there is no bundle for '{0}': the key is not in the bundle manifest{1}.", url,
                        manifest ? "" : " (no manifest has been read)"));
    return {};
  }
  if (info->path.empty()) {
    Fail(engine::Format("there is no bundle for '{0}': its manifest entry has an empty \"path\".", url));
    return {};
  }
  BundleManagerState& s = S();
  const std::int64_t frame = engine::Time::FrameCount();
  if (s.resolvedFrame != frame) {
    s.resolved.clear();
    s.resolvedFrame = frame;
  }
  if (auto it = s.resolved.find(info->path); it != s.resolved.end()) return it->second;
  std::string file;
  try {
    file = PathManager::GetBundlePath(info->path);
  } catch (const std::exception& e) {
    Fail(engine::Format("the bundle file of '{0}' cannot be found: {1}", url, e.what()));
    return {};
  }
  if (file.empty()) {
    Fail(engine::Format("the bundle file name '{0}' of '{1}' is refused.", info->path, url));
    return file;
  }
  // One spelling per file ("icon.ab", "./icon.ab"), so that it is opened once for all its keys.
  file = std::filesystem::path(file).lexically_normal().string();
  s.resolved.emplace(info->path, file);
  return file;
}

void BundleOperation::Load() {
  if (loadState() != LoadState::Init) return;
  std::string file = ResolveFile();
  if (file.empty()) return;
  SharedBundleFile& shared = UseFile(file);
  bool inFlight = false;
  if (engine::AssetBundle* bundle = shared.Loaded(&inFlight)) {
    SetAsset(bundle);
    SetLoadState(LoadState::Loaded);
    return;
  }
  if (!inFlight) shared.request = engine::AssetBundle::LoadFromFileAsync(file);
  m_BundleRequest = shared.request;
  if (!m_BundleRequest) {
    Fail(" LoadFromFile failed. url=" + url);
    return;
  }
  SetLoadState(LoadState::LoadAssetBundle);
}

void BundleOperation::LoadSync() {
  if (loadState() != LoadState::Init) return;
  // An operation never stays in Init after a load that failed: every later request for its key
  // would wait for it for the rest of the run.
  try {
    LoadSyncUnguarded();
  } catch (const std::exception& e) {
    Fail(engine::Format("the load of the bundle of '{0}' failed: {1}", url, e.what()));
  }
}

void BundleOperation::LoadSyncUnguarded() {
  std::string file = ResolveFile();
  if (file.empty()) return;
  SharedBundleFile& shared = UseFile(file);
  bool inFlight = false;
  engine::AssetBundle* bundle = shared.Loaded(&inFlight);
  if (inFlight) {
    // The file is loading for another key: it is not opened twice; this operation waits for it.
    m_BundleRequest = shared.request;
    SetLoadState(LoadState::LoadAssetBundle);
    return;
  }
  if (!bundle) {
    bundle = engine::AssetBundle::LoadFromFile(file);
    shared.request.reset();
    shared.bundle = engine::Ref<engine::AssetBundle>(bundle);
  }
  SetAsset(bundle);
  if (!bundle) error(engine::Format("unable to load assetBundle:{0}", url));
  SetLoadState(LoadState::Loaded);
}

bool BundleOperation::isDone() {
  switch (loadState()) {
    case LoadState::Init: return false;
    case LoadState::Loaded: return true;
    case LoadState::LoadAssetBundle:
      // The request is asked once: a read that ends between two questions would report the
      // operation done before the bundle was taken from it.
      if (!m_BundleRequest) return true;
      if (!m_BundleRequest->IsDone()) return false;
      {
        engine::AssetBundle* bundle = m_BundleRequest->GetAssetBundle();
        if (!bundle) error(engine::Format("unable to load assetBundle:{0}", url));
        SetAsset(bundle);
        SetLoadState(LoadState::Loaded);
      }
      return true;
    default: break;
  }
  return m_BundleRequest ? m_BundleRequest->IsDone() : true;
}

float BundleOperation::progress() { return m_BundleRequest ? m_BundleRequest->Progress() : 0.0f; }

void BundleOperation::Unload() {
  m_BundleRequest.reset();
  SetLoadState(LoadState::Unload);
  engine::AssetBundle* bundle = assetBundle();
  SetAsset(nullptr);
  if (!file_.empty()) {
    ReleaseFile();  // unloads the bundle with its objects when no other operation uses it
  } else if (bundle) {
    bundle->Unload(true);
  }
}

// ---------------------------------------------------------------------------------------------
// BundleManager

bool BundleManager::Init(const std::string& path) {
  std::string file = PathManager::GetBundlePath(path);
  if (file.empty()) return false;
  bool ok = false;
  S().bundleManifest = BundleManifest::ReadMainfest(file, &ok);
  return ok;
}

std::shared_ptr<BundleManifest> BundleManager::bundleManifest() { return S().bundleManifest; }

void BundleManager::SetManifest(std::shared_ptr<BundleManifest> manifest) { S().bundleManifest = std::move(manifest); }

std::string BundleManager::GetAssetBundleName(const std::string& path) {
  const auto& manifest = S().bundleManifest;
  const BundleInfo* info = manifest ? manifest->Get(path) : nullptr;
  return info ? info->path : std::string();
}

std::shared_ptr<BundleOperation> BundleManager::LoadBundleAsync(const std::string& url) { return LoadBundle(url, false); }

std::shared_ptr<BundleOperation> BundleManager::LoadBundleSync(const std::string& url) { return LoadBundle(url, true); }

namespace {
// Registers a new operation for `url` (retained once, polled, pending unless synchronous).
std::shared_ptr<BundleOperation> Register(BundleManagerState& s, const std::string& url, bool sync) {
  auto op = std::make_shared<BundleOperation>();
  op->url = url;
  op->Retain();
  s.s_Bundles.emplace(url, op);
  // Polled like the others, so that the sweep unloads it once nothing references it. A bundle of
  // the synchronous path is loaded by its caller, never from the pending list.
  s.s_BundleRequests.push_back(op);
  if (!sync && BundleManager::k_MaxBundleLoadPerframe > 0) s.s_Bundles2Load.push_back(op);
  return op;
}
}  // namespace

std::shared_ptr<BundleOperation> BundleManager::LoadBundle(const std::string& url, bool sync) {
  if (url.empty()) return nullptr;
  BundleManagerState& s = S();
  if (auto it = s.s_Bundles.find(url); it != s.s_Bundles.end()) {
    it->second->Retain();
    return it->second;
  }
  std::shared_ptr<BundleOperation> op = Register(s, url, sync);
  LoadDependencies(*op, url, sync);
  return op;
}

void BundleManager::LoadDependencies(BundleOperation& bundle, const std::string& url, bool sync) {
  BundleManagerState& s = S();
  if (!s.bundleManifest) return;
  // Depth first, in manifest order, with a stack of its own (a chain of any length), each key
  // registered once; a key met again while its own dependencies are being registered closes a cycle.
  struct Level {
    BundleOperation* op;
    std::vector<std::string> deps;  // copied: the manifest may be replaced meanwhile
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  std::unordered_set<std::string> on_path;
  auto enter = [&](BundleOperation* op, const std::string& key) {
    std::shared_ptr<BundleManifest> manifest = s.bundleManifest;
    const BundleInfo* info = manifest ? manifest->Get(key) : nullptr;
    if (!info || info->deps.empty()) return;
    on_path.insert(key);
    stack.push_back(Level{op, info->deps});
  };
  enter(&bundle, url);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.deps.size()) {
      on_path.erase(level.op->url);
      stack.pop_back();
      continue;
    }
    const std::string dep = level.deps[level.next++];
    BundleOperation* owner = level.op;
    if (on_path.count(dep)) {
      engine::Log::Warning(engine::Format(
          "Bundle manifest: '{0}' depends on '{1}', which depends back on it (a dependency cycle); "
          "the bundles of the cycle hold one another and stay loaded for the rest of the run.",
          owner->url, dep));
    }
    if (dep.empty()) continue;
    if (auto it = s.s_Bundles.find(dep); it != s.s_Bundles.end()) {
      it->second->Retain();
      owner->dependencies_.push_back(it->second);
      continue;
    }
    std::shared_ptr<BundleOperation> op = Register(s, dep, sync);
    owner->dependencies_.push_back(op);
    enter(op.get(), dep);  // `level` is not used past this point: the stack may grow
  }
}

void BundleManager::UpdateBundles() {
  BundleManagerState& s = S();
  if (k_MaxBundleLoadPerframe > 0) {
    // 1. Start pending loads while fewer than the maximum are loading. An operation that left
    //    Init meanwhile (loaded synchronously, or unloaded) leaves the pending list.
    while (!s.s_Bundles2Load.empty() &&
           s.s_BundlesByLoading.size() < static_cast<std::size_t>(k_MaxBundleLoadPerframe)) {
      std::shared_ptr<BundleOperation> op = std::move(s.s_Bundles2Load.front());
      s.s_Bundles2Load.pop_front();
      if (op->loadState() != LoadState::Init) continue;
      try {
        op->Load();
      } catch (const std::exception& e) {
        op->Fail(engine::Format("the load of the bundle of '{0}' could not start: {1}", op->url, e.what()));
      }
      // A load that could not start has already ended and takes no place in the loading list.
      if (op->loadState() == LoadState::LoadAssetBundle) s.s_BundlesByLoading.push_back(std::move(op));
    }
    // 2. Drop the loads that have finished.
    std::erase_if(s.s_BundlesByLoading, [](const std::shared_ptr<BundleOperation>& op) {
      return op->loadState() == LoadState::Loaded || op->loadState() == LoadState::Unload;
    });
  }

  // 3. Poll the registered operations; those done and unreferenced are swept. Operations
  //    registered while this runs are polled from the next update on.
  std::size_t end = s.s_BundleRequests.size();
  for (std::size_t i = 0; i < end;) {
    // Only this walk removes operations from the list, so the list keeps `op` alive.
    BundleOperation* op = s.s_BundleRequests[i].get();
    bool pending = true;
    try {
      pending = op->Update();
    } catch (...) {
      engine::Log::Exception(std::current_exception(), "the update of the bundle load of '" + op->url + "'");
    }
    if (!pending && op->RefCount() <= 0) {
      s.s_UnusedBundles.push_back(std::move(s.s_BundleRequests[i]));
      s.s_BundleRequests.erase(s.s_BundleRequests.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
    } else {
      ++i;
    }
  }

  // 4. Unload the swept operations and release their dependencies (swept in a later update).
  for (std::shared_ptr<BundleOperation>& op : s.s_UnusedBundles) {
    if (op->RefCount() > 0) {  // retained again while the callbacks of step 3 ran
      s.s_BundleRequests.push_back(op);
      continue;
    }
    auto it = s.s_Bundles.find(op->url);
    if (it == s.s_Bundles.end() || it->second != op) {  // its url was changed by a script
      it = std::find_if(s.s_Bundles.begin(), s.s_Bundles.end(), [&](const auto& e) { return e.second == op; });
    }
    if (it != s.s_Bundles.end()) s.s_Bundles.erase(it);
    UnloadDependencies(*op);
    op->Unload();
  }
  // 5.
  s.s_UnusedBundles.clear();
}

void BundleManager::UnloadBundle(BundleOperation* bundle) {
  if (bundle) bundle->Release();
}

void BundleManager::UnloadDependencies(BundleOperation& bundle) {
  std::vector<std::shared_ptr<BundleOperation>> deps = std::exchange(bundle.dependencies_, {});
  for (auto& dep : deps) dep->Release();
}

std::shared_ptr<BundleOperation> BundleManager::Find(const std::string& url) {
  auto& bundles = S().s_Bundles;
  auto it = bundles.find(url);
  return it == bundles.end() ? nullptr : it->second;
}

std::size_t BundleManager::RegisteredCount() { return S().s_Bundles.size(); }
std::size_t BundleManager::PendingCount() { return S().s_Bundles2Load.size(); }
std::size_t BundleManager::LoadingCount() { return S().s_BundlesByLoading.size(); }

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(BundleOperation, "BundleOperation") {
  c.Base<AssetOperation>();
  c.Constructor<>();
  c.Property("assetBundle", [](BundleOperation& self) { return self.assetBundle(); });
  c.Property("isDone", [](BundleOperation& self) { return self.isDone(); });
  c.Property("progress", [](BundleOperation& self) { return self.progress(); });
  c.Property("dependencies", [](BundleOperation& self) { return self.dependencies(); });
}
