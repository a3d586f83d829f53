#pragma once
// Load operations: the reference-counted handle of one load, which callers keep, poll or await
// (co_await std::shared_ptr<AssetOperation>), and which runs its completion callbacks once.
//
// Operations are shared objects: make them with std::make_shared (the callbacks receive the
// operation as a std::shared_ptr). Their owner (the asset cache or the bundle loader) calls
// Update() once per frame; Update runs the callbacks on the main thread.
//
// With bundle mode off, this base class is the whole operation: it loads the key through
// engine::Resources (the shipped resources folder), and a key that is not there ends the
// operation with the error "error! file not exist:" and the key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ref_counter.h"
#include "engine/core/callback.h"
#include "engine/core/routine.h"
#include "engine/reflect/object.h"
#include "engine/reflect/type_registry.h"

enum class LoadState : std::int32_t { Init = 0, LoadAssetBundle = 1, LoadAsset = 2, Loaded = 3, Unload = 4 };

class AssetOperation;

// The completion callbacks of an operation, run in the order they were added.
class CompletedCallbacks {
 public:
  using Callback = engine::Callback<void(std::shared_ptr<AssetOperation>)>;

  void Add(Callback cb) {
    if (cb) list_.push_back(std::move(cb));
  }
  CompletedCallbacks& operator+=(Callback cb) {
    Add(std::move(cb));
    return *this;
  }
  // Takes out the last callback with the same identity.
  bool Remove(const Callback& cb);
  CompletedCallbacks& operator-=(const Callback& cb) {
    Remove(cb);
    return *this;
  }
  // Replaces every callback by `cb` (none clears).
  void Set(Callback cb) {
    list_.clear();
    Add(std::move(cb));
  }
  void Clear() { list_.clear(); }
  bool Empty() const { return list_.empty(); }
  std::size_t Count() const { return list_.size(); }
  explicit operator bool() const { return !list_.empty(); }
  // Moves every callback out, leaving the list empty.
  std::vector<Callback> Take() { return std::exchange(list_, {}); }
  // One callback that runs the present ones in order (none when empty).
  Callback Combined() const;

 private:
  std::vector<Callback> list_;
};

class AssetOperation : public engine::AsyncOperation,
                       public SimpleRefCounter,
                       public std::enable_shared_from_this<AssetOperation> {
 public:
  using Callback = CompletedCallbacks::Callback;
  using ObjectList = std::vector<engine::Ref<engine::Object>>;

  AssetOperation() = default;
  ~AssetOperation() override = default;

  const engine::TypeInfo* assetType = nullptr;  // the type asked for; none: any asset
  std::string url;                              // the asset key
  CompletedCallbacks completed;

  // The loaded asset (for a BundleOperation, the asset bundle); none once destroyed.
  engine::Object* asset() const { return asset_.Get(); }
  // Every object of the asset's bundle (shared by the operations of one bundle file); none until
  // the load produced them.
  const ObjectList* assets() const { return assets_.get(); }
  LoadState loadState() const { return loadState_; }
  bool delayOneFrameCallback() const { return delayOneFrameCallback_; }
  // Empty when there is no error.
  const std::string& error() const { return error_; }

  virtual bool isDone();
  virtual float progress();
  // Asks for the callbacks at the next update when the operation is already loaded.
  void DelayAsync();
  virtual void Load();
  virtual void LoadSync();
  virtual void Unload();

  // Called once per frame by the owner: runs the delayed callbacks, polls isDone, and runs the
  // completion callbacks once done. True while still pending. A callback's exception is logged;
  // the other callbacks still run. Callbacks added while the callbacks run wait for a later update.
  bool Update();

  // The enumerator interface a routine waits on.
  bool MoveNext() { return !isDone(); }
  engine::Value Current() const { return {}; }
  void Reset() {}

  bool IsDone() const override { return const_cast<AssetOperation*>(this)->isDone(); }
  float Progress() const override { return const_cast<AssetOperation*>(this)->progress(); }

 protected:
  virtual void error(std::string text) { error_ = std::move(text); }
  void SetLoadState(LoadState state) { loadState_ = state; }
  void SetAsset(engine::Object* object) { asset_ = engine::Ref<engine::Object>(object); }
  void SetAssets(std::shared_ptr<const ObjectList> objects) { assets_ = std::move(objects); }
  template <class T>
  static std::shared_ptr<const ObjectList> ToObjectList(const std::vector<T*>& objects) {
    auto out = std::make_shared<ObjectList>();
    out->reserve(objects.size());
    for (T* o : objects) out->emplace_back(o);
    return out;
  }

 private:
  friend class ResourceManager;
  void RunCompleted();

  engine::Ref<engine::Object> asset_;
  std::shared_ptr<const ObjectList> assets_;
  LoadState loadState_ = LoadState::Init;
  bool delayOneFrameCallback_ = false;
  std::string error_;
  std::string cacheKey_;  // the key the asset cache keeps it under
};
