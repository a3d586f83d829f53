/*
 * Runs asset loads from request to unload, with m_Assets finding an operation by key and
 * m_AssetRequests giving the order of polling. LoadAssetAsync reuses or makes an operation and
 * retains it; AddAssetRequest enters it in both containers and starts it; Update then polls it
 * until it is done. UnloadAsset only lowers the count, and the sweep in Update does the unloading.
 * In bundle mode an operation moves from its bundle load to its asset load inside isDone, or does
 * both in LoadSync when nothing it needs is still loading.
 */
#include "content/resource_manager.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/log.h"

namespace {

// The asset inside a bundle is named by the last path element of its key.
std::string AssetNameOf(const std::string& key) {
  auto slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

const engine::TypeInfo* AnyAsset() { return engine::TypeRegistry::Get().Of<engine::Asset>(); }

// Loads at once every bundle that `op` needs and that has not started loading: its dependencies
// (and theirs) first, then its own. Each operation is visited once, so cycles end; the walk keeps
// a stack of its own, so a chain of any length loads.
void LoadTreeSync(BundleOperation& root, std::unordered_set<const BundleOperation*>& visited) {
  struct Level {
    std::shared_ptr<BundleOperation> op;
    std::vector<std::shared_ptr<BundleOperation>> deps;
    std::size_t next = 0;
  };
  // The stack gives a depth-first walk in which a bundle loads after its dependencies. If A needs
  // B and C, and B needs C, the order is C, B, A: C is marked as visited below B and is skipped
  // when A reaches it. In a cycle, the bundle entered first loads last.
  std::vector<Level> stack;
  auto enter = [&](std::shared_ptr<BundleOperation> op) {
    if (!visited.insert(op.get()).second) return;
    std::vector<std::shared_ptr<BundleOperation>> deps = op->dependencies();
    stack.push_back(Level{std::move(op), std::move(deps)});
  };
  if (!visited.insert(&root).second) return;
  // The root comes as a plain reference, so its level holds no shared pointer; a null op further
  // down therefore means the root.
  stack.push_back(Level{nullptr, root.dependencies()});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next < level.deps.size()) {
      // The dependency is copied out and the index advanced before enter runs, because a push can
      // move the stack's elements and leave `level` dangling.
      std::shared_ptr<BundleOperation> dep = level.deps[level.next++];
      if (dep) enter(std::move(dep));  // `level` is not used past this point
      continue;
    }
    BundleOperation& op = level.op ? *level.op : root;
    // Takes over the level's reference before pop_back destroys the level, so that the operation
    // is still alive for the LoadSync below.
    std::shared_ptr<BundleOperation> keep = std::move(level.op);
    stack.pop_back();
    if (op.loadState() == LoadState::Init) op.LoadSync();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BundleAssetOperation

BundleAssetOperation::~BundleAssetOperation() = default;

void BundleAssetOperation::Load() {
  bundle = BundleManager::LoadBundleAsync(url);
  SetLoadState(LoadState::LoadAssetBundle);
}

void BundleAssetOperation::LoadSync() {
  bundle = BundleManager::LoadBundleSync(url);
  // Set before the outcome is known: if this method returns early because the bundle is missing or
  // still loading, isDone picks the work up from this state on a later update.
  SetLoadState(LoadState::LoadAssetBundle);
  if (!bundle) return;
  std::unordered_set<const BundleOperation*> visited;
  LoadTreeSync(*bundle, visited);
  if (HasFailed()) return;  // done; the error is on the bundle or dependency that failed
  bool ready = bundle->loadState() == LoadState::Loaded;
  for (const auto& dep : bundle->dependencies()) ready = ready && dep->loadState() == LoadState::Loaded;
  if (!ready) {
    // A bundle it needs is loading asynchronously for another request; it is not loaded twice.
    engine::Log::Warning(engine::Format(
        "ResourceManager: '{0}' was asked for synchronously while a bundle it needs is loading "
        "asynchronously; it completes when that load is done (its callback still runs).",
        url));
    return;
  }
  LoadAssetNow();
}

// Looks at the bundle and its direct dependencies. isDone treats a failure as done, so a failed
// load stops being polled for progress and can be swept once unreferenced.
bool BundleAssetOperation::HasFailed() const {
  if (!error().empty()) return true;
  if (!bundle) return false;
  if (!bundle->error().empty()) return true;
  for (const auto& dep : bundle->dependencies()) {
    if (!dep->error().empty()) return true;
  }
  return false;
}

void BundleAssetOperation::LoadAssetNow() {
  engine::AssetBundle* ab = bundle ? bundle->assetBundle() : nullptr;
  if (!ab) {
    error("assetBundle == null");
    return;
  }
  SetAsset(ab->LoadAsset(AssetNameOf(url)));
  SetAssets(bundle->AllObjects());
  SetLoadState(LoadState::Loaded);
}

bool BundleAssetOperation::isDone() {
  if (HasFailed()) return true;
  switch (loadState()) {
    case LoadState::Init:
    case LoadState::Unload: return false;
    case LoadState::Loaded: return true;
    case LoadState::LoadAssetBundle: {
      if (!bundle) {
        error("assetBundle == null");
        return true;
      }
      // Every bundle must be done before the asset is requested. The loop stops at the first
      // dependency that is not, and the next poll starts again from the bundle itself.
      if (!bundle->isDone()) return false;
      for (const auto& dep : bundle->dependencies()) {
        if (!dep->isDone()) return false;
      }
      // A bundle or dependency that failed while it was polled just now keeps the error.
      if (HasFailed()) return true;
      engine::AssetBundle* ab = bundle->assetBundle();
      if (!ab) {
        error("assetBundle == null");
        return true;
      }
      const engine::TypeInfo* type = assetType ? assetType : AnyAsset();
      if (!type) {
        error("the asset kinds are not registered");
        return true;
      }
      _request = ab->LoadAssetAsync(AssetNameOf(url), *type);
      // The state changes before falling through, so later polls do not start a second request;
      // the fall-through lets a request that is already complete finish in this same call.
      SetLoadState(LoadState::LoadAsset);
      [[fallthrough]];
    }
    case LoadState::LoadAsset: {
      if (!_request) {
        error("the asset load could not start");
        return true;
      }
      if (!_request->IsDone()) return false;
      SetAsset(_request->GetAsset());
      auto all = bundle ? bundle->AllObjects() : nullptr;
      SetAssets(all ? std::move(all) : std::make_shared<const ObjectList>());
      _request.reset();
      SetLoadState(LoadState::Loaded);
      return true;
    }
  }
  // Reached only by a state value outside the cases above. ResourceManager::Update logs the
  // exception and keeps the operation in its list.
  throw std::out_of_range(engine::Format("BundleAssetOperation of '{0}': unknown load state {1}", url,
                                         static_cast<int>(loadState())));
}

void BundleAssetOperation::Unload() {
  _request.reset();
  SetLoadState(LoadState::Unload);
  if (bundle) {
    // UnloadBundle gets a raw pointer, so this operation's reference is dropped only after the
    // call.
    BundleManager::UnloadBundle(bundle.get());
    bundle.reset();
  }
  SetAsset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// ResourceManager

bool ResourceManager::Initialize(const std::string& path, engine::Callback<void(bool)> callback) {
  bool result = useBundleMode ? BundleManager::Init(path) : true;
  if (callback) callback(result);
  return result;
}

std::shared_ptr<AssetOperation> ResourceManager::LoadAssetAsync(const std::string& path, const engine::TypeInfo* type,
                                                                Callback onLoadCompleted, bool sync) {
  if (path.empty()) return nullptr;
  // A key that is already cached keeps the type and the way of loading of its first request;
  // `type` and `sync` count only when the operation is made here.
  if (auto it = m_Assets.find(path); it != m_Assets.end()) {
    std::shared_ptr<AssetOperation> op = it->second;
    if (onLoadCompleted) {
      if (m_Walking) {
        m_LateCallbacks.emplace_back(op, std::move(onLoadCompleted));
      } else {
        op->completed.Add(std::move(onLoadCompleted));
      }
    }
    // Each call that returns an operation adds one reference, with or without a callback, and
    // needs one UnloadAsset to balance it.
    op->Retain();
    op->DelayAsync();
    return op;
  }
  std::shared_ptr<AssetOperation> op;
  if (useBundleMode) {
    op = std::make_shared<BundleAssetOperation>();
  } else {
    op = std::make_shared<AssetOperation>();
  }
  op->url = path;
  op->assetType = type;
  op->Retain();
  op->completed.Add(std::move(onLoadCompleted));
  // AddAssetRequest files the operation under this key and the sweep removes it by the same key,
  // so it must be set before the call below.
  op->cacheKey_ = path;
  AddAssetRequest(op, sync);
  return op;
}

void ResourceManager::AddAssetRequest(const std::shared_ptr<AssetOperation>& request, bool sync) {
  // Entered in both containers before loading starts, so that an operation whose load throws is
  // still polled and can be swept.
  m_Assets[request->cacheKey_] = request;
  m_AssetRequests.push_back(request);
  try {
    if (sync) {
      request->LoadSync();
    } else {
      request->Load();
    }
  } catch (const std::exception& e) {
    // The operation ends with the error; its callbacks run at the next update.
    engine::Log::Exception(e, "ResourceManager: the load of '" + request->url + "'");
    request->error(e.what());
  }
}

void ResourceManager::UnloadAsset(AssetOperation* asset) {
  if (asset) asset->Release();
}

// Adds no reference to the count: the sweep goes by RefCount, so holding the returned pointer does
// not keep the asset loaded.
std::shared_ptr<AssetOperation> ResourceManager::Find(const std::string& path) const {
  auto it = m_Assets.find(path);
  return it == m_Assets.end() ? nullptr : it->second;
}

void ResourceManager::Update() {
  // 1. Poll the operations that were cached before this update.
  struct WalkFlag {
    bool& flag;
    explicit WalkFlag(bool& f) : flag(f) { flag = true; }
    ~WalkFlag() { flag = false; }
  };
  {
    WalkFlag walking(m_Walking);
    // The end is fixed before the walk, so operations appended by callbacks lie beyond it and wait
    // for the next update.
    std::size_t end = m_AssetRequests.size();
    for (std::size_t i = 0; i < end;) {
      // Only this walk removes operations from the list, so the list keeps `op` alive.
      AssetOperation* op = m_AssetRequests[i].get();
      // Stays true when the update throws, which keeps the operation in the list to be polled
      // again.
      bool pending = true;
      try {
        pending = op->Update();
      } catch (...) {
        engine::Log::Exception(std::current_exception(), "ResourceManager: the update of the load of '" + op->url + "'");
      }
      if (!pending && op->RefCount() <= 0) {
        m_UnusedAssets.push_back(std::move(m_AssetRequests[i]));
        m_AssetRequests.erase(m_AssetRequests.begin() + static_cast<std::ptrdiff_t>(i));
        // With three operations and the second swept, the end drops from 3 to 2 and i stays at 1,
        // where the third now stands. One appended meanwhile moves from index 3 to 2, still
        // outside the walk.
        --end;
      } else {
        ++i;
      }
    }
  }

  // 2. Unload the swept operations.
  for (std::shared_ptr<AssetOperation>& op : m_UnusedAssets) {
    if (op->RefCount() > 0) {  // a callback asked for the key again: keep the loaded operation
      m_AssetRequests.push_back(op);
      continue;
    }
    // The cache entry goes before Unload runs, so a request for the key from then on makes a new
    // operation instead of finding one that is being unloaded.
    auto it = m_Assets.find(op->cacheKey_);
    if (it != m_Assets.end() && it->second == op) m_Assets.erase(it);
    op->Unload();
  }
  // 3.
  m_UnusedAssets.clear();

  // Callbacks of requests made during the walk join their operations now, for the next update.
  auto late = std::exchange(m_LateCallbacks, {});
  for (auto& [op, cb] : late) {
    op->completed.Add(std::move(cb));
    op->DelayAsync();
  }

  // 4.
  BundleManager::UpdateBundles();
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(BundleAssetOperation, "BundleAssetOperation") {
  c.Base<AssetOperation>();
  c.Constructor<>();
  c.Property("isDone", [](BundleAssetOperation& self) { return self.isDone(); });
  c.Property("bundle", [](BundleAssetOperation& self) { return self.bundle; },
             [](BundleAssetOperation& self, std::shared_ptr<BundleOperation> b) { self.bundle = std::move(b); });
}

ENGINE_REGISTER_CLASS(ResourceManager, "ResourceManager") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", [] { return ResourceManager::Instance(); });
  c.StaticProperty("manifestFileName", [] { return ResourceManager::manifestFileName; });
  // Read when an operation is made, so a change affects new keys only; cached operations keep the
  // kind they were made with.
  c.StaticField("useBundleMode", &ResourceManager::useBundleMode);
  c.Method("Initialize", [](ResourceManager& self, std::string path) { return self.Initialize(path); });
  c.Method("Initialize", [](ResourceManager& self, std::string path, engine::Callback<void(bool)> cb) {
    return self.Initialize(path, std::move(cb));
  });
  c.Method("LoadAssetAsync", [](ResourceManager& self, std::string path, const engine::TypeInfo* type,
                                 ResourceManager::Callback cb) {
    return self.LoadAssetAsync(path, type, std::move(cb));
  });
  // The form with `sync` is registered separately; the three-argument form above leaves it at
  // false.
  c.Method("LoadAssetAsync", [](ResourceManager& self, std::string path, const engine::TypeInfo* type,
                                 ResourceManager::Callback cb, bool sync) {
    return self.LoadAssetAsync(path, type, std::move(cb), sync);
  });
  c.Method("UnloadAsset", [](ResourceManager& self, AssetOperation* op) { self.UnloadAsset(op); });
}
