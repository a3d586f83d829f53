#pragma once
// The animator component: runs an AnimatorController on its object (docs/anim.md, "Animator").
//
// Each frame (Update, scaled time: Time::DeltaTime() × speed × the state's speed) the current
// state's clock advances, then at most one transition is taken (any-state transitions first,
// then the current state's, in file order; a trigger is used up by the transition it fires),
// then the current state's clip is applied at its time. Transitions are instant: the new state
// starts at time 0. A state's normalised time is its time over its length; a state of length 0
// is at its end (normalised time 1) from the start. Only layer 0 exists.
//
// Enabling the component (or activating its object) starts the default state again, unless
// keepAnimatorStateOnDisable is set; parameters keep their values.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/core/game_object.h"

namespace engine {

// The value of one parameter in a playing animator.
struct AnimatorParameterValue {
  AnimatorParameterType type;
  float f;
  int i;
  bool b;
};

struct AnimatorStateInfo {
  std::string name;          // empty when no state plays
  float normalized_time = 0;
  float length = 0;
  bool loop = false;
  bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

class Animator : public Component {
 public:
  // Fields (scene files): the controller, the playback speed, and whether disabling keeps the state.
  // The controller starts a cache line that also holds what every frame reads (below).
  alignas(64) Ref<AnimatorController> controller;
  float speed = 1;

  void SetController(AnimatorController* c) { controller = c; }
  AnimatorController* GetController() const { return controller.Get(); }

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // Plays a state by name at once, from `normalized_time` (0 when negative); its clip is applied
  // in this call. An unknown state, or a layer other than 0 or -1, logs a warning and changes nothing.
  void Play(std::string_view state, int layer = -1, float normalized_time = -1);
  bool HasState(std::string_view state, int layer = 0) const;

  // Layer 0 only; an empty info for other layers (with a warning) and when nothing plays.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  const std::string& CurrentStateName() const;
  float CurrentNormalizedTime() const;

  // Advances by `seconds` of the animator's own time (Update calls it with the frame's scaled
  // delta times speed). Public for tools and benchmarks. The common frame (same controller, no
  // parameter changed, no exit time reached, no clip values) is inline.
  void Step(float seconds) {
    AnimatorController* c = controller.Get();
    if (!c || c != bound_ || c->Serial() != bound_serial_) {
      if (!Bind()) return;
    }
    time_ += seconds * state_speed_;
    // Conditions read parameters only, so while none changed and no exit time is reached the
    // outcome of the last check stands and the transitions need not be walked again.
    if (dirty_ || time_ >= exit_at_) CheckTransitions();
    if (has_pose_) ApplyPose();
  }

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  using Param = AnimatorParameterValue;
  bool Bind();  // takes up the controller when it changed; false without one
  void Enter(int state);
  float SampleTime() const;
  float Normalized() const { return length_ > 0 ? time_ / length_ : 1.0f; }
  void CheckTransitions();
  void ApplyPose();
  Param* FindParam(std::string_view name, AnimatorParameterType type, const char* what);
  const Param* FindParam(std::string_view name, AnimatorParameterType type, const char* what) const;

  // What every frame reads, together with `controller` and `speed` in one cache line.
  std::uint32_t bound_serial_ = 0;
  AnimatorController* bound_ = nullptr;  // valid while Bind() holds
  float time_ = 0;
  float state_speed_ = 1;
  float exit_at_ = 0;       // the state's time (seconds) at which its first exit time is reached
  int state_ = -1;
  float length_ = 0;
  bool dirty_ = true;       // a parameter changed or a state began since transitions were checked
  bool has_pose_ = false;   // the state's clip animates something
  bool loop_ = false;
  // The rest.
 public:
  bool keepAnimatorStateOnDisable = false;

 private:
  // The parameters' values: in the object itself for up to 8 (next to the per-frame fields),
  // on the heap beyond that; `params_` points at whichever holds them.
  Param* params_ = nullptr;
  std::array<Param, 8> inline_params_{};
  std::vector<Param> more_params_;
  ClipBinding binding_;
};

}  // namespace engine
