#pragma once
// The engine: owns the objects of the loaded scenes, runs the frame loop and holds the state the
// static facades (Time, Application, Screen, Input, PlayerPrefs, SceneManager) read.
//
// One frame, Step(delta):
//   1. time advances (the delta is capped at Time::MaximumDeltaTime, then scaled);
//   2. input posted since the last frame takes effect;
//   3. Start of components that are due;
//   4. fixed steps: scaled time is consumed in steps of Time::FixedDeltaTime, at most
//      Time::MaxFixedStepsPerFrame of them (time beyond that is dropped);
//   5. Update; 6. routines; 7. delayed calls; 8. LateUpdate;
//   9. the canvas update (hooks of kind kCanvasUpdate: the UI's rebuilds and draw list);
//  10. end of frame: destructions, then a requested scene load.
// Only one engine exists at a time; tests make one per test and step frames with exact deltas.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

namespace detail {
struct AppState;
struct InputState;
struct PrefsState;
struct InvokeEntry;
struct RoutineState;
}  // namespace detail

// The source of real time for Engine::Tick.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;  // seconds
};

class SteadyClock : public Clock {
 public:
  double Now() override;
};

struct EngineOptions {
  std::string persistent_data_path;  // empty: the per-user default folder
  std::string streaming_assets_path;
  std::string data_path;             // empty: the streaming-assets folder's parent
  std::string version = "1.0.0";
  std::unique_ptr<Clock> clock;      // null: the steady clock
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The running engine, or none.
  static Engine* Current();
  // The running engine; throws std::logic_error with a clear message when there is none.
  static Engine& Require();
  // Counts engines made in this process; per-run statics compare against it.
  static std::uint64_t Epoch();

  // Runs one frame with the given real (unscaled) delta in seconds.
  void Step(double unscaled_delta);
  // Runs one frame with the delta read from the clock since the previous Tick.
  void Tick();
  // Runs `frames` frames of `delta` each (stops early when quit is requested).
  void StepFrames(int frames, double delta);

  // The quit sequence: OnApplicationQuit to every active component, the quitting event, the
  // preferences saved, then every object destroyed. Runs once; called inside a frame, it runs
  // when that frame ends. The destructor destroys the objects without it (as a killed app).
  void Shutdown();
  bool IsShutDown() const { return shut_down_; }

  // Pause and focus, as the platform reports them: sent to every component and event.
  void SetPaused(bool paused);
  void SetFocused(bool focused);

  // The number of live game objects (for tests and tools).
  std::size_t ObjectCount() const { return objects_.size(); }

  // Work that another engine library runs in every engine: `kCanvasUpdate` each frame right after
  // LateUpdate (the UI rebuilds what changed and makes the draw list there), `kEngineEnd` when an
  // engine is destroyed, after its objects are gone (per-run state is dropped there). Registered
  // once per process, usually from a static initialiser; hooks run in registration order, each
  // guarded (an exception is logged and the frame goes on). engine_core knows nothing of what
  // the hooks do.
  enum class Hook { kCanvasUpdate = 0, kEngineEnd = 1 };
  static void AddHook(Hook point, const char* name, void (*run)());

  // The per-frame phases, as bits of Component::phases_.
  enum Phase { kFixedPhase = 0, kUpdatePhase = 1, kLatePhase = 2, kPhaseCount = 3 };

  // State behind the static facades (used inside engine_core only).
  detail::AppState& AppStateRef() { return *app_; }
  detail::InputState& InputStateRef() { return *input_; }
  detail::PrefsState& PrefsStateRef() { return *prefs_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class SceneManager;
  friend class Time;
  friend class Application;
  friend class Screen;
  friend class Input;
  friend class PlayerPrefs;
  friend class SystemInfo;
  friend void Destroy(Object*, float);
  friend void DontDestroyOnLoad(Object*);
  friend struct CreationBatch;
  friend double detail::RoutineScaledNow();
  friend double detail::RoutineRealNow();

  // Objects.
  GameObject* NewGameObject(std::string name, std::unique_ptr<Transform> transform);
  static void RunHooks(Hook point);
  void AddRoot(GameObject* go, Scene* scene);
  void RemoveRoot(GameObject* go);
  void RequestDestroy(GameObject* go, float delay);
  void RequestDestroy(Component* c, float delay);
  void DestroyNow(GameObject* go);
  // Every object of both scenes, and what their destruction makes meanwhile (an OnDestroy, the
  // finalizers of a Lua state closing with its owner).
  void DestroyAllObjects();
  void DestroyNow(Component* c);
  void RunDestroyQueue();
  void PurgeLists();

  // Life cycle.
  void ComponentAttached(Component* c);
  void Activate(Component* c);    // the object became active in the hierarchy, or c was added
  void Deactivate(Component* c);  // the object became inactive
  void CallAwake(Component* c);
  void CallOnEnable(Component* c);
  void CallOnDisable(Component* c);
  void EnableChanged(Component* c, bool enabled);
  void AddToUpdate(Component* c);
  void RunStarts();
  void MergeUpdateAdditions();
  template <class F>
  void RunPhase(F&& call, const char* phase, int list_index);
  void BroadcastAll(const std::function<void(Component*)>& call, const char* what);

  // Routines and delayed calls.
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(const RoutineHandle& h);
  void StopRoutinesOf(const Component* owner);
  void ResumeRoutines();
  void Resume(const std::shared_ptr<detail::RoutineState>& s);
  void RunInvokes();
  void CancelInvokesOf(const Component* owner, std::string_view method, bool all);

  // Scenes.
  void LoadSceneImpl(int index);
  void ProcessSceneRequest();
  int FindScene(std::string_view name) const;

  EngineOptions options_;
  std::unique_ptr<Clock> clock_;
  double last_tick_ = -1;
  bool shut_down_ = false;
  bool in_frame_ = false;           // inside Step: objects are freed only at its end
  bool shutdown_requested_ = false;  // Shutdown was called inside a frame

  // Time.
  double time_ = 0, unscaled_time_ = 0, realtime_ = 0, fixed_time_ = 0;
  float delta_time_ = 0, unscaled_delta_time_ = 0, time_scale_ = 1.0f;
  float fixed_delta_time_ = 0.02f, maximum_delta_time_ = 1.0f / 3.0f;
  int max_fixed_steps_ = 50;
  double fixed_accumulator_ = 0;
  bool in_fixed_step_ = false;
  std::int64_t frame_count_ = 0;

  // Objects and life cycle.
  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
  std::uint64_t next_sequence_ = 1;
  // Per phase (fixed step, update, late update), the started components whose class overrides
  // that call, in execution order; a disabled one stays listed with in_update_ off until the next
  // purge.
  std::array<std::vector<Component*>, kPhaseCount> phase_lists_;
  std::vector<Component*> update_additions_;  // started or re-enabled, merged before a phase
  std::vector<Component*> pending_starts_;
  struct DestroyRequest {
    Ref<Object> target;
    double due;  // scaled time
  };
  std::vector<DestroyRequest> destroy_queue_;
  int creation_batch_depth_ = 0;
  std::vector<Ref<Component>> batched_awakes_;

  // Routines and delayed calls.
  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  std::vector<std::unique_ptr<detail::InvokeEntry>> invokes_;

  // Scenes.
  std::vector<SceneBuildEntry> build_list_;
  std::unique_ptr<Scene> active_scene_;
  std::unique_ptr<Scene> kept_scene_;
  std::vector<std::unique_ptr<Scene>> retired_scenes_;
  int requested_scene_ = -1;
  Event<Scene*> scene_loaded_;
  std::function<void(const std::string&)> scene_file_loader_;

  std::unique_ptr<detail::AppState> app_;
  std::unique_ptr<detail::InputState> input_;
  std::unique_ptr<detail::PrefsState> prefs_;
};

// While a batch is open, Awake and OnEnable of new components wait; when the outermost batch
// closes they run, in creation order. Scene and prefab creation open one, so that every object
// and field exists before the first Awake.
struct CreationBatch {
  CreationBatch();
  ~CreationBatch();
  CreationBatch(const CreationBatch&) = delete;
  CreationBatch& operator=(const CreationBatch&) = delete;
};

class Time {
 public:
  // Inside a fixed step, the fixed step length; otherwise the frame's scaled delta.
  static float DeltaTime();
  static float UnscaledDeltaTime();
  static float GetTimeScale();
  static void SetTimeScale(float scale);  // negative values count as 0
  static std::int64_t FrameCount();
  static double TimeSinceStart();      // scaled
  static double UnscaledTime();
  static double RealtimeSinceStartup();
  static float FixedDeltaTime();
  static void SetFixedDeltaTime(float step);  // must be above 0
  static double FixedTime();
  static float MaximumDeltaTime();
  static void SetMaximumDeltaTime(float cap);
  static int MaxFixedStepsPerFrame();
  static void SetMaxFixedStepsPerFrame(int steps);
  static bool InFixedStep();
};

}  // namespace engine
