/*
 * Runs the engine's frame loop and the life cycle of game objects, components and scenes, for one
 * engine at a time, held in g_current. Step is the centre: it applies input, runs starts, fixed
 * steps, updates, routines, invokes and late updates, then destroys queued objects and changes
 * scene. Code running inside a frame queues such work instead of freeing objects itself, because
 * the phase lists hold raw component pointers. Components arrive through ComponentAttached and
 * Activate, wait in pending_starts_ for Start, and reach the phase lists by way of
 * update_additions_. The static Time and SceneManager calls read or change the current engine's
 * state.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/detail/state.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
// Goes up by one with each engine constructed and never comes down, so a value remembered from an
// earlier engine differs from the current one.
std::atomic<std::uint64_t> g_epoch{0};

// The first usable base folder wins, and a variable that is set but empty counts as unset. With
// only HOME=/home/u the result is /home/u/.local/share/cardgames.
std::string DefaultPersistentPath() {
  namespace fs = std::filesystem;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "cardgames").string();
  if (const char* home = std::getenv("HOME"); home && *home) {
    return (fs::path(home) / ".local" / "share" / "cardgames").string();
  }
  return (fs::temp_directory_path() / "cardgames").string();
}

}  // namespace

namespace detail {
// The per-frame phases a component's class overrides, so that each phase runs over the components
// that have something to do in it. GCC can resolve a virtual call for an object without making
// it (bound member functions); elsewhere every component takes part in every phase.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
std::uint8_t PhasesOverriddenBy(Component& c) {
  using Fn = void (*)(Component*);
  static Component plain;  // its calls are the empty defaults
  // Resolves the member against each object's own class and compares the code addresses: equal
  // addresses mean the empty default is still in place. A class that overrides just Update gets
  // the single bit 1 << kUpdatePhase.
  auto differs = [&](void (Component::*m)()) { return (Fn)(c.*m) != (Fn)(plain.*m); };
  std::uint8_t phases = 0;
  if (differs(&Component::FixedUpdate)) phases |= 1u << Engine::kFixedPhase;
  if (differs(&Component::Update)) phases |= 1u << Engine::kUpdatePhase;
  if (differs(&Component::LateUpdate)) phases |= 1u << Engine::kLatePhase;
  return phases;
}
#pragma GCC diagnostic pop
#else
std::uint8_t PhasesOverriddenBy(Component&) { return 0b111; }
#endif
}  // namespace detail

// A monotonic clock, so changing the system time cannot make a frame's delta jump. The starting
// point is arbitrary; Tick uses only differences.
double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace detail {
// Builds a context such as "Update of Door on 'Gate'"; typeid on the dereferenced pointer names
// the most derived class. Without a component or game object, the phase stands alone.
void ReportCallFailure(const Component* c, const char* phase, std::exception_ptr e) {
  std::string context = std::string(phase);
  if (c && c->GetGameObject()) {
    context += " of " + DemangledTypeName(typeid(*c)) + " on '" + c->GetGameObject()->Name() + "'";
  }
  Log::Exception(e, context);
}

// Routines that wait in scaled time follow time_, which stops at time scale 0. The real-time
// counterpart below follows realtime_, which is neither scaled nor capped.
double RoutineScaledNow() {
  Engine* e = Engine::Current();
  return e ? e->time_ : 0.0;
}
double RoutineRealNow() {
  Engine* e = Engine::Current();
  return e ? e->realtime_ : 0.0;
}
}  // namespace detail

// g_current is set only near the end, so a constructor that throws before then leaves no
// half-built engine behind as the current one.
Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  if (g_current) throw std::logic_error("An engine is already running; destroy it before making another one.");
  clock_ = options_.clock ? std::move(options_.clock) : std::make_unique<SteadyClock>();
  app_ = std::make_unique<detail::AppState>();
  app_->persistent_data_path =
      options_.persistent_data_path.empty() ? DefaultPersistentPath() : options_.persistent_data_path;
  app_->streaming_assets_path = options_.streaming_assets_path;
  app_->data_path_set = !options_.data_path.empty();
  app_->data_path = app_->data_path_set ? options_.data_path : detail::ParentFolder(app_->streaming_assets_path);
  app_->version = options_.version;
  // The error_code overload does not throw for file system errors: a folder that cannot be made
  // costs a warning, and the engine still starts.
  std::error_code ec;
  std::filesystem::create_directories(app_->persistent_data_path, ec);
  if (ec) Log::Warning("Cannot create the persistent data folder " + app_->persistent_data_path + ": " + ec.message());
  input_ = std::make_unique<detail::InputState>();
  prefs_ = std::make_unique<detail::PrefsState>();
  // Index -1 marks scenes that do not come from the build list. Scene loads replace the active
  // scene; the kept scene and its objects stay.
  active_scene_ = std::make_unique<Scene>("Untitled", -1);
  kept_scene_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
  g_current = this;
  g_epoch.fetch_add(1);
}

Engine::~Engine() {
  // Without a quit sequence: objects are destroyed (OnDisable, OnDestroy) but not told of quit.
  if (!shut_down_) {
    routines_.clear();
    invokes_.clear();
    DestroyAllObjects();
    shut_down_ = true;
  }
  // Destroy callbacks may have started new routines, and DestroyAllObjects stops after 16 rounds,
  // so anything left goes here. g_current is still set, so destructors and the end hooks can reach
  // the engine.
  routines_.clear();
  objects_.clear();
  RunHooks(Hook::kEngineEnd);
  g_current = nullptr;
}

namespace {
struct HookEntry {
  Engine::Hook point;
  const char* name;
  void (*run)();
};
// A function-local static is built on first use, so hooks may be added during static
// initialisation, in whatever order the files are initialised. The list outlives each engine.
std::vector<HookEntry>& Hooks() {
  static std::vector<HookEntry> hooks;
  return hooks;
}
}  // namespace

void Engine::AddHook(Hook point, const char* name, void (*run)()) {
  if (run) Hooks().push_back({point, name, run});
}

// Hooks for one point run in the order they were added. Each has its own try block, so one that
// throws is logged and the next still runs.
void Engine::RunHooks(Hook point) {
  for (const HookEntry& h : Hooks()) {
    if (h.point != point) continue;
    try {
      h.run();
    } catch (...) {
      Log::Exception(std::current_exception(), std::string("the engine hook ") + h.name);
    }
  }
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Require() {
  if (!g_current) {
    throw std::logic_error("No engine is running: create an engine::Engine before using engine objects.");
  }
  return *g_current;
}

std::uint64_t Engine::Epoch() { return g_epoch.load(); }

void Engine::Tick() {
  double now = clock_->Now();
  // A negative last_tick_ means no tick has happened yet, so the first delta is 0 instead of the
  // clock's whole reading. Readings of 10.0 and then 10.5 give 0.5.
  double delta = last_tick_ < 0 ? 0.0 : now - last_tick_;
  last_tick_ = now;
  Step(delta);
}

// A quit request ends the loop before the next frame, so fewer frames than asked may run. The
// shutdown itself is left to the caller.
void Engine::StepFrames(int frames, double delta) {
  for (int i = 0; i < frames && !app_->quit_requested && !shut_down_; ++i) Step(delta);
}

void Engine::Step(double unscaled_delta) {
  if (shut_down_) return;
  if (in_frame_) {
    Log::Error("Engine::Step was called from inside a frame; frames do not nest, the call is ignored.");
    return;
  }
  in_frame_ = true;
  // Two lengths are kept for one frame. With a cap of 0.25 and a time scale of 0.5, a 2 second
  // stall gives dt 0.25 and delta_time_ 0.125, while realtime_ advances by the full 2 seconds. A
  // negative delta counts as 0.
  double raw = std::max(0.0, unscaled_delta);
  float dt = static_cast<float>(std::min(raw, static_cast<double>(maximum_delta_time_)));
  unscaled_delta_time_ = dt;
  delta_time_ = dt * time_scale_;
  ++frame_count_;
  time_ += delta_time_;
  unscaled_time_ += dt;
  realtime_ += raw;

  // Input comes before any component call, so the whole frame sees the same key state. Quit only
  // raises a request here, and the frame runs to its end.
  if (input_->BeginFrame()) Application::Quit();
  RunStarts();

  fixed_accumulator_ += delta_time_;
  int steps = 0;
  // Turns a varying frame time into equal steps and carries the remainder over. With a step of
  // 0.02 and 0.05 accumulated, two steps run and about 0.01 waits for the next frame. At the step
  // limit the backlog is cleared, so it cannot grow from frame to frame.
  while (fixed_accumulator_ >= fixed_delta_time_) {
    if (steps >= max_fixed_steps_) {
      fixed_accumulator_ = 0;  // the machine cannot keep up: drop the rest
      break;
    }
    fixed_accumulator_ -= fixed_delta_time_;
    fixed_time_ += fixed_delta_time_;
    // While this is set, Time::DeltaTime answers with the fixed step. RunPhase catches what
    // components throw, so the flag is reset even after a failing FixedUpdate.
    in_fixed_step_ = true;
    RunPhase([](Component* c) { c->FixedUpdate(); }, "FixedUpdate", kFixedPhase);
    in_fixed_step_ = false;
    ++steps;
  }

  RunPhase([](Component* c) { c->Update(); }, "Update", kUpdatePhase);
  ResumeRoutines();
  RunInvokes();
  RunPhase([](Component* c) { c->LateUpdate(); }, "LateUpdate", kLatePhase);
  RunHooks(Hook::kCanvasUpdate);

  // Objects are freed only now, when no phase is walking the lists. The scene request comes
  // second, so a load asked for by an OnDestroy in this queue still happens in the same frame.
  RunDestroyQueue();
  ProcessSceneRequest();
  in_frame_ = false;
  // A Shutdown called during the frame only left this flag, because it refuses to run while
  // in_frame_ is true.
  if (shutdown_requested_) Shutdown();
}

// Components added during the phase wait in update_additions_, so the list does not grow under the
// loop. The next RunPhase merges them: a started component that is enabled during Update can still
// get this frame's LateUpdate.
template <class F>
void Engine::RunPhase(F&& call, const char* phase, int list_index) {
  MergeUpdateAdditions();
  const std::vector<Component*>& list = phase_lists_[list_index];
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // A component disabled earlier in the phase keeps its place in the list until PurgeLists, so
    // the flag decides whether it is called.
    if (!c->in_update_) continue;
    try {
      call(c);
    } catch (...) {
      detail::ReportCallFailure(c, phase, std::current_exception());
    }
  }
}

// Each phase list stays sorted by execution order, then by creation sequence. Only the newcomers
// are sorted, then merged into the sorted old part, which is cheaper than sorting everything.
// Order -10 comes before order 0, and within order 0 sequence 5 comes before sequence 9.
void Engine::MergeUpdateAdditions() {
  if (update_additions_.empty()) return;
  auto before = [](const Component* a, const Component* b) {
    if (a->order_ != b->order_) return a->order_ < b->order_;
    return a->sequence_ < b->sequence_;
  };
  std::sort(update_additions_.begin(), update_additions_.end(), before);
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    std::vector<Component*>& list = phase_lists_[phase];
    const auto old_size = static_cast<std::ptrdiff_t>(list.size());
    for (Component* c : update_additions_) {
      if (!c->doomed_ && (c->phases_ & (1u << phase))) list.push_back(c);
    }
    if (static_cast<std::ptrdiff_t>(list.size()) != old_size) {
      std::inplace_merge(list.begin(), list.begin() + old_size, list.end(), before);
    }
  }
  update_additions_.clear();
}

// Two flags work together: in_update_ says the component should be called, in_update_list_ says it
// has already been queued or listed. Disabling and enabling again before a purge just flips the
// first, so no component is listed twice.
void Engine::AddToUpdate(Component* c) {
  if (c->is_transform_ || c->doomed_) return;
  c->in_update_ = true;
  if (!c->in_update_list_) {
    c->in_update_list_ = true;
    update_additions_.push_back(c);
  }
}

// A Start may enable further components; their starts are due in the same frame and run in the
// next round. After 64 rounds the rest wait for the next frame, so an endless chain cannot hang
// it.
void Engine::RunStarts() {
  for (int round = 0; round < 64 && !pending_starts_.empty(); ++round) {
    std::vector<Component*> batch;
    // Swapping empties the member first, so starts queued by callbacks go into a fresh vector and
    // not the one being walked.
    batch.swap(pending_starts_);
    std::stable_sort(batch.begin(), batch.end(), [](const Component* a, const Component* b) {
      if (a->order_ != b->order_) return a->order_ < b->order_;
      return a->sequence_ < b->sequence_;
    });
    for (Component* c : batch) {
      c->pending_start_ = false;
      // A component disabled before its Start is skipped without being marked started, so its next
      // OnEnable queues it again.
      if (c->doomed_ || !c->enable_called_ || c->started_) continue;
      c->started_ = true;
      detail::Guarded(c, "Start", [&] { c->Start(); });
      // Start may have disabled the component, in which case it must not join the updates.
      if (c->enable_called_) AddToUpdate(c);
    }
  }
}

// Execution order and overridden phases are read once here and cached. The sequence number breaks
// ties between equal orders. On an inactive object nothing more happens until the object is
// activated.
void Engine::ComponentAttached(Component* c) {
  c->sequence_ = next_sequence_++;
  c->order_ = c->ExecutionOrder();
  c->phases_ = detail::PhasesOverriddenBy(*c);
  if (c->GetGameObject()->ActiveInHierarchy()) Activate(c);
}

// Inside a creation batch the component is only noted, and the batch's end calls this again.
// Otherwise Awake runs once in its lifetime, and the conditions are checked afterwards because
// Awake may disable the component or deactivate its object.
void Engine::Activate(Component* c) {
  if (c->doomed_) return;
  if (creation_batch_depth_ > 0) {
    batched_awakes_.emplace_back(c);
    return;
  }
  if (!c->awakened_) CallAwake(c);
  if (c->enabled_ && !c->enable_called_ && !c->doomed_ && c->GetGameObject()->ActiveInHierarchy()) CallOnEnable(c);
}

// Deactivating the object stops the component's routines, whereas disabling just the component
// goes through EnableChanged and leaves them alone.
void Engine::Deactivate(Component* c) {
  StopRoutinesOf(c);
  CallOnDisable(c);
}

void Engine::CallAwake(Component* c) {
  c->awakened_ = true;
  detail::Guarded(c, "Awake", [&] { c->Awake(); });
}

void Engine::CallOnEnable(Component* c) {
  // Set before the callback, so enabling again from inside OnEnable does not call it twice. The
  // check after the call covers an OnEnable that disables its own component.
  c->enable_called_ = true;
  detail::Guarded(c, "OnEnable", [&] { c->OnEnable(); });
  if (!c->enable_called_ || c->doomed_ || c->is_transform_) return;
  // The first enable leads to Start and the updates follow from there; later enables go straight
  // back to the updates.
  if (c->started_) {
    AddToUpdate(c);
  } else if (!c->pending_start_) {
    c->pending_start_ = true;
    pending_starts_.push_back(c);
  }
}

void Engine::CallOnDisable(Component* c) {
  // Pairs each OnDisable with an earlier OnEnable, so a component that was never enabled, or is
  // already disabled, gets no call.
  if (!c->enable_called_) return;
  c->enable_called_ = false;
  c->in_update_ = false;
  detail::Guarded(c, "OnDisable", [&] { c->OnDisable(); });
}

// Before Awake or on an inactive object, the change needs no call now: Activate reads enabled_
// when the object becomes active.
void Engine::EnableChanged(Component* c, bool enabled) {
  if (!c->awakened_ || !c->GetGameObject()->ActiveInHierarchy() || c->doomed_) return;
  if (enabled) {
    if (!c->enable_called_) CallOnEnable(c);
  } else {
    CallOnDisable(c);
  }
}

// Receivers are gathered first and held as Refs, so callbacks may create or destroy objects; one
// destroyed meanwhile resolves to null and is skipped. Disabled components are called too, as long
// as they have had Awake.
void Engine::BroadcastAll(const std::function<void(Component*)>& call, const char* what) {
  std::vector<Ref<Component>> receivers;
  SceneManager::VisitLoadedObjects([&](GameObject* go) {
    for (const auto& c : go->Components()) {
      if (c->awakened_ && !c->doomed_ && !c->is_transform_) receivers.emplace_back(c.get());
    }
    return true;
  });
  for (const auto& r : receivers) {
    if (Component* c = r.Get()) detail::Guarded(c, what, [&] { call(c); });
  }
}

void Engine::SetPaused(bool paused) {
  if (app_->paused == paused) return;
  app_->paused = paused;
  BroadcastAll([paused](Component* c) { c->OnApplicationPause(paused); }, "OnApplicationPause");
  try {
    app_->pause_changed.Invoke(paused);
  } catch (...) {
    Log::Exception(std::current_exception(), "pause handler");
  }
  // Saving comes after the callbacks and handlers, so preferences they set on pausing are
  // included.
  if (paused) PlayerPrefs::Save();
}

void Engine::SetFocused(bool focused) {
  if (app_->focused == focused) return;
  app_->focused = focused;
  BroadcastAll([focused](Component* c) { c->OnApplicationFocus(focused); }, "OnApplicationFocus");
  try {
    app_->focus_changed.Invoke(focused);
  } catch (...) {
    Log::Exception(std::current_exception(), "focus handler");
  }
}

void Engine::Shutdown() {
  if (shut_down_) return;
  if (in_frame_) {  // objects are not freed under a running phase: quit once the frame is over
    shutdown_requested_ = true;
    return;
  }
  // Every awakened component hears of the quit while all objects still exist, then the quitting
  // handlers run. Preferences are saved after both, and only then does destruction begin.
  BroadcastAll([](Component* c) { c->OnApplicationQuit(); }, "OnApplicationQuit");
  try {
    app_->quitting.Invoke();
  } catch (...) {
    Log::Exception(std::current_exception(), "quit handler");
  }
  PlayerPrefs::Save();
  routines_.clear();
  invokes_.clear();
  DestroyAllObjects();
  shut_down_ = true;
}

void Engine::DestroyAllObjects() {
  // OnDestroy may create new root objects, so the roots are collected again each round, at most 16
  // times. The vector is copied because DestroyNow removes entries from roots_.
  for (int round = 0; round < 16 && !(active_scene_->roots_.empty() && kept_scene_->roots_.empty()); ++round) {
    std::vector<GameObject*> roots = active_scene_->roots_;
    roots.insert(roots.end(), kept_scene_->roots_.begin(), kept_scene_->roots_.end());
    for (GameObject* go : roots) DestroyNow(go);
  }
}

// ---------------------------------------------------------------------------------------------
// Objects

GameObject* Engine::NewGameObject(std::string name, std::unique_ptr<Transform> transform) {
  auto owned = std::unique_ptr<GameObject>(new GameObject());
  GameObject* go = owned.get();
  go->SetName(std::move(name));
  // objects_ owns the game object under its raw pointer as key, so DestroyNow can later free it
  // with a single erase.
  objects_.emplace(go, std::move(owned));
  AddRoot(go, active_scene_.get());
  auto t = transform ? std::move(transform) : std::make_unique<Transform>();
  go->transform_ = t.get();
  go->Attach(std::move(t));
  return go;
}

void Engine::AddRoot(GameObject* go, Scene* scene) {
  go->scene_ = scene;
  scene->roots_.push_back(go);
}

void Engine::RemoveRoot(GameObject* go) {
  if (!go->scene_) return;
  auto& roots = go->scene_->roots_;
  roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  go->scene_ = nullptr;
}

// A repeated immediate request is dropped, but a delayed one leaves the flag clear so that an
// immediate request can still overtake it. Due times use scaled time: at time_ 10 a delay of 2 is
// due at 12, and time scale 0 holds it back.
void Engine::RequestDestroy(GameObject* go, float delay) {
  if (go->doomed_) return;
  if (delay <= 0) {
    if (go->destroy_requested_) return;
    go->destroy_requested_ = true;
  }
  destroy_queue_.push_back({Ref<Object>(go), time_ + std::max(0.0f, delay)});
}

void Engine::RequestDestroy(Component* c, float delay) {
  if (c->doomed_) return;
  if (c->is_transform_) {
    Log::Error("Destroying the transform of '" + c->GetGameObject()->Name() +
               "' is not permitted; destroy the game object instead.");
    return;
  }
  if (delay <= 0) {
    if (c->destroy_requested_) return;
    c->destroy_requested_ = true;
  }
  destroy_queue_.push_back({Ref<Object>(c), time_ + std::max(0.0f, delay)});
}

void Engine::RunDestroyQueue() {
  if (destroy_queue_.empty()) return;
  std::vector<DestroyRequest> later;
  // Destructions may request more destructions; those due now run in the same pass.
  for (std::size_t i = 0; i < destroy_queue_.size(); ++i) {
    // Copied, because a callback that queues another destruction may reallocate the vector. time_
    // does not move during the pass, so a request without delay is already due.
    DestroyRequest req = destroy_queue_[i];
    Object* o = req.target.Get();
    // The target has already been destroyed, for example with its game object or by an earlier
    // request.
    if (!o) continue;
    if (req.due > time_) {
      later.push_back(req);
      continue;
    }
    if (auto* go = dynamic_cast<GameObject*>(o)) {
      DestroyNow(go);
    } else if (auto* c = dynamic_cast<Component*>(o)) {
      DestroyNow(c);
    }
  }
  destroy_queue_ = std::move(later);
}

// Callbacks run while the component is still whole and attached. It is then marked doomed, because
// PurgeLists goes by that flag, and freed only once no list holds its pointer. OnDestroy is called
// only if Awake was.
void Engine::DestroyNow(Component* c) {
  if (c->doomed_ || c->is_transform_) return;
  GameObject* go = c->GetGameObject();
  StopRoutinesOf(c);
  CallOnDisable(c);
  if (c->awakened_) detail::Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  c->doomed_ = true;
  CancelInvokesOf(c, {}, true);
  PurgeLists();
  auto& list = go->components_;
  auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
  if (it != list.end()) {
    // Taken out of the vector before it is freed, so its destructor sees a component list that no
    // longer contains it.
    std::unique_ptr<Component> owned = std::move(*it);
    list.erase(it);
    owned.reset();
  }
}

// Works in stages over the whole subtree: mark doomed, call OnDisable everywhere, then OnDestroy
// everywhere, then clear the lists, unlink and free. Every object is therefore still in memory
// while any callback runs.
void Engine::DestroyNow(GameObject* root) {
  if (root->doomed_) return;
  std::vector<GameObject*> doomed;
  auto contains = [&](GameObject* g) { return std::find(doomed.begin(), doomed.end(), g) != doomed.end(); };
  // Callbacks may add children to a dying object; keep collecting until nothing new appears.
  for (int round = 0; round < 16; ++round) {
    std::vector<GameObject*> fresh;
    root->VisitSubtree(true, [&](GameObject* g) {
      if (!g->doomed_ && !contains(g)) fresh.push_back(g);
      return true;
    });
    if (fresh.empty()) break;
    for (GameObject* g : fresh) {
      // Marked before the callbacks, so a callback that destroys the same object again returns at
      // once.
      g->doomed_ = true;
      g->destroy_requested_ = true;
      doomed.push_back(g);
    }
    for (GameObject* g : fresh) {
      // Indexed and checked against the current size, because a callback may add components and
      // invalidate iterators.
      for (std::size_t i = 0; i < g->components_.size(); ++i) {
        Component* c = g->components_[i].get();
        StopRoutinesOf(c);
        CallOnDisable(c);
      }
    }
    for (GameObject* g : fresh) {
      for (std::size_t i = 0; i < g->components_.size(); ++i) {
        Component* c = g->components_[i].get();
        if (c->awakened_) detail::Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
      }
    }
  }
  for (GameObject* g : doomed) {
    for (auto& c : g->components_) {
      c->doomed_ = true;
      CancelInvokesOf(c.get(), {}, true);
    }
  }
  PurgeLists();
  // Unlink from whatever is not dying, then free.
  for (GameObject* g : doomed) {
    Transform* t = g->transform_;
    // Only a link to a surviving parent needs cutting; links between dying objects vanish with
    // them.
    if (t->parent_ && !contains(t->parent_->GetGameObject())) {
      Transform* parent = t->parent_;
      auto& siblings = parent->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
      t->parent_ = nullptr;
      parent->OnChildrenChanged();
    }
    if (g->scene_) RemoveRoot(g);
  }
  // Freed in a separate pass, because the unlinking above still reads the parents of other dying
  // objects.
  for (GameObject* g : doomed) objects_.erase(g);
}

// Removes doomed components before their memory goes, and also disabled ones. Clearing
// in_update_list_ for the latter lets AddToUpdate queue them again. Disabled components may stay
// in pending_starts_, since RunStarts checks them.
void Engine::PurgeLists() {
  auto drop = [](std::vector<Component*>& list) {
    std::erase_if(list, [](Component* c) {
      if (c->doomed_) return true;
      if (!c->in_update_) {
        c->in_update_list_ = false;
        return true;
      }
      return false;
    });
  };
  for (auto& list : phase_lists_) drop(list);
  drop(update_additions_);
  std::erase_if(pending_starts_, [](Component* c) { return c->doomed_; });
}

// ---------------------------------------------------------------------------------------------
// Creation batches

CreationBatch::CreationBatch() { ++Engine::Require().creation_batch_depth_; }

// Only the outermost batch does the work: with two nested batches the inner one brings the depth
// from 2 to 1 and returns. At depth 0 Activate runs directly, and the loop picks up whatever
// callbacks batch meanwhile.
CreationBatch::~CreationBatch() {
  Engine* e = Engine::Current();
  if (!e || --e->creation_batch_depth_ > 0) return;
  while (!e->batched_awakes_.empty()) {
    std::vector<Ref<Component>> batch;
    batch.swap(e->batched_awakes_);
    // Execution order first, then creation order (as in every other phase).
    std::stable_sort(batch.begin(), batch.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
      const Component* ca = a.Get();
      const Component* cb = b.Get();
      // Dead references sort behind live ones and count as equal to each other, which keeps the
      // ordering valid for the sort.
      if (!ca || !cb) return ca && !cb;
      if (ca->order_ != cb->order_) return ca->order_ < cb->order_;
      return ca->sequence_ < cb->sequence_;
    });
    for (const auto& r : batch) {
      Component* c = r.Get();
      // An earlier Awake in this batch may have destroyed the component or deactivated its object.
      if (!c || c->doomed_ || !c->GetGameObject()->ActiveInHierarchy()) continue;
      e->Activate(c);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Scenes

void SceneManager::SetBuildList(std::vector<SceneBuildEntry> entries) { Engine::Require().build_list_ = std::move(entries); }

int SceneManager::SceneCountInBuildSettings() {
  Engine* e = Engine::Current();
  return e ? static_cast<int>(e->build_list_.size()) : 0;
}

int Engine::FindScene(std::string_view name) const {
  for (std::size_t i = 0; i < build_list_.size(); ++i) {
    if (build_list_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Only records the index; the load happens at the end of a frame. With several valid requests in
// one frame, the last one wins.
void SceneManager::LoadScene(int build_index) {
  Engine& e = Engine::Require();
  if (build_index < 0 || build_index >= static_cast<int>(e.build_list_.size())) {
    Log::Error("Scene with build index " + std::to_string(build_index) +
               " cannot be loaded: the build list has " + std::to_string(e.build_list_.size()) + " scenes.");
    return;
  }
  e.requested_scene_ = build_index;
}

void SceneManager::LoadScene(std::string_view name) {
  Engine& e = Engine::Require();
  int index = e.FindScene(name);
  if (index < 0) {
    Log::Error("Scene '" + std::string(name) + "' cannot be loaded: it is not in the build list.");
    return;
  }
  e.requested_scene_ = index;
}

void SceneManager::LoadSceneNow(int build_index) {
  Engine& e = Engine::Require();
  if (build_index < 0 || build_index >= static_cast<int>(e.build_list_.size())) {
    Log::Error("Scene with build index " + std::to_string(build_index) + " cannot be loaded.");
    return;
  }
  if (e.in_frame_) {  // never free objects under a running phase
    e.requested_scene_ = build_index;
    return;
  }
  e.LoadSceneImpl(build_index);
}

Scene* SceneManager::GetActiveScene() {
  Engine* e = Engine::Current();
  return e ? e->active_scene_.get() : nullptr;
}

Event<Scene*>& SceneManager::SceneLoaded() { return Engine::Require().scene_loaded_; }

void SceneManager::SetSceneFileLoader(std::function<void(const std::string&)> loader) {
  Engine::Require().scene_file_loader_ = std::move(loader);
}

// Visits the active scene, then the kept one. Roots are copied so the visitor may add or remove
// some, and go_on carries a false answer out of the subtree walk to end the whole visit.
void SceneManager::VisitLoadedObjectsImpl(const std::function<bool(GameObject*)>& visit) {
  Engine* e = Engine::Current();
  if (!e) return;
  for (Scene* scene : {e->active_scene_.get(), e->kept_scene_.get()}) {
    std::vector<GameObject*> roots = scene->roots_;
    for (GameObject* root : roots) {
      bool go_on = true;
      root->VisitSubtree(false, [&](GameObject* g) {
        go_on = visit(g);
        return go_on;
      });
      if (!go_on) return;
    }
  }
}

void Engine::ProcessSceneRequest() {
  if (requested_scene_ < 0) return;
  int index = requested_scene_;
  // Cleared before loading, so a request made while the new scene loads survives for the next
  // frame.
  requested_scene_ = -1;
  LoadSceneImpl(index);
}

// Empties the old scene while it is still active, so objects created by OnDestroy land in it and
// go in the next round. Objects in the kept scene are left alone.
void Engine::LoadSceneImpl(int index) {
  Scene* old = active_scene_.get();
  for (int round = 0; round < 16 && !old->roots_.empty(); ++round) {
    std::vector<GameObject*> roots = old->roots_;
    for (GameObject* go : roots) DestroyNow(go);
  }
  old->loaded_ = false;
  // The old Scene is stored, not freed, so a pointer obtained earlier from GetActiveScene still
  // refers to an existing object.
  retired_scenes_.push_back(std::move(active_scene_));
  const SceneBuildEntry& entry = build_list_[index];
  active_scene_ = std::make_unique<Scene>(entry.name, index);
  {
    // Holds back every Awake until the scene is fully populated; they run when this block closes,
    // before the SceneLoaded handlers. Exceptions are caught inside the block, so what was created
    // before a failure still awakens.
    CreationBatch batch;
    try {
      if (entry.populate) {
        entry.populate();
      } else if (!entry.path.empty()) {
        if (scene_file_loader_) {
          scene_file_loader_(entry.path);
        } else {
          Log::Error("Scene '" + entry.name + "' comes from a file, but no scene-file loader is installed.");
        }
      }
    } catch (...) {
      Log::Exception(std::current_exception(), "Loading scene '" + entry.name + "'");
    }
  }
  try {
    scene_loaded_.Invoke(active_scene_.get());
  } catch (...) {
    Log::Exception(std::current_exception(), "sceneLoaded handler");
  }
}

// ---------------------------------------------------------------------------------------------
// Time

float Time::DeltaTime() {
  Engine* e = Engine::Current();
  if (!e) return 0;
  return e->in_fixed_step_ ? e->fixed_delta_time_ : e->delta_time_;
}
float Time::UnscaledDeltaTime() {
  Engine* e = Engine::Current();
  return e ? e->unscaled_delta_time_ : 0;
}
float Time::GetTimeScale() {
  Engine* e = Engine::Current();
  return e ? e->time_scale_ : 1.0f;
}
// Negative scales become 0, which freezes time_ and adds nothing to the fixed-step accumulator.
void Time::SetTimeScale(float scale) { Engine::Require().time_scale_ = std::max(0.0f, scale); }
std::int64_t Time::FrameCount() {
  Engine* e = Engine::Current();
  return e ? e->frame_count_ : 0;
}
double Time::TimeSinceStart() {
  Engine* e = Engine::Current();
  return e ? e->time_ : 0;
}
double Time::UnscaledTime() {
  Engine* e = Engine::Current();
  return e ? e->unscaled_time_ : 0;
}
double Time::RealtimeSinceStartup() {
  Engine* e = Engine::Current();
  return e ? e->realtime_ : 0;
}
float Time::FixedDeltaTime() {
  Engine* e = Engine::Current();
  return e ? e->fixed_delta_time_ : 0.02f;
}
void Time::SetFixedDeltaTime(float step) {
  // Written as a negated comparison so that NaN is refused too. A step of 0 would take nothing off
  // the accumulator in Step's loop.
  if (!(step > 0)) throw std::invalid_argument("the fixed step must be above 0 seconds");
  Engine::Require().fixed_delta_time_ = step;
}
double Time::FixedTime() {
  Engine* e = Engine::Current();
  return e ? e->fixed_time_ : 0;
}
float Time::MaximumDeltaTime() {
  Engine* e = Engine::Current();
  return e ? e->maximum_delta_time_ : 1.0f / 3.0f;
}
void Time::SetMaximumDeltaTime(float cap) {
  if (!(cap > 0)) throw std::invalid_argument("the maximum delta must be above 0 seconds");
  Engine::Require().maximum_delta_time_ = cap;
}
int Time::MaxFixedStepsPerFrame() {
  Engine* e = Engine::Current();
  return e ? e->max_fixed_steps_ : 50;
}
// At least 1, because a limit of 0 would make Step discard its accumulated time without running a
// fixed step.
void Time::SetMaxFixedStepsPerFrame(int steps) { Engine::Require().max_fixed_steps_ = std::max(1, steps); }
bool Time::InFixedStep() {
  Engine* e = Engine::Current();
  return e && e->in_fixed_step_;
}

// ---------------------------------------------------------------------------------------------
// Registration: scripts load a scene of the build list by index or name (at the end of the frame).

ENGINE_REGISTER_CLASS(SceneManager, "SceneManager") {
  // One script name with two overloads, told apart by the argument type. Both only request the
  // load, so the calling script finishes its frame in the old scene.
  c.StaticMethod("LoadScene", [](int build_index) { SceneManager::LoadScene(build_index); });
  c.StaticMethod("LoadScene", [](std::string name) { SceneManager::LoadScene(name); });
}

}  // namespace engine
