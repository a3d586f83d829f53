#pragma once
// Animator controllers: the state machine an Animator runs, read from our own JSON files (data
// assets of type "AnimatorController"; docs/anim.md, "Controllers").
//
// Parameters (trigger, bool, int, float) with defaults; states with a clip (inline or an
// AnimationClip by resource path) or a plain length, a loop flag and a speed; transitions from a
// state or from any state, with conditions, an exit time and has-exit-time; the default state.
// Bad content loads with warnings: transitions to or from unknown states, conditions on unknown
// parameters or of a mode the parameter's type does not have are dropped; a cycle of transitions
// that need no time is reported (the animator takes one transition a frame, so it never spins).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/assets/asset.h"

namespace engine {

enum class AnimatorParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float default_float = 0;
  int default_int = 0;
  bool default_bool = false;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  int parameter = -1;  // index into the controller's parameters
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  int from = -1;  // -1: from any state
  int to = -1;
  std::vector<AnimatorCondition> conditions;
  bool has_exit_time = false;
  float exit_time = 1;   // normalised time of the source state
  float duration = 0;    // stored; transitions are instant
  bool can_transition_to_self = true;  // any-state transitions only
};

struct AnimatorState {
  std::string name;
  float length = 0;    // seconds; the clip's when it has one
  bool loop = false;
  float speed = 1;
  std::shared_ptr<AnimationClip> inline_clip;  // a clip written inside the state
  std::string clip_path;                       // or an AnimationClip loaded from Resources on first use
  std::vector<int> transitions;                // indices into Transitions(), in file order
};

class AnimatorController : public Asset {
 public:
  explicit AnimatorController(std::string name);

  // Reads a controller document. None with `error` when it cannot be used at all (not JSON, no
  // states); everything skipped is described in `warnings`.
  static std::unique_ptr<AnimatorController> FromJson(const std::string& name, std::string_view json,
                                                      std::string* error, std::vector<std::string>* warnings);

  const std::vector<AnimatorParameter>& Parameters() const { return parameters_; }
  const std::vector<AnimatorState>& States() const { return states_; }
  const std::vector<AnimatorTransition>& Transitions() const { return transitions_; }
  const std::vector<int>& AnyStateTransitions() const { return any_state_; }
  int DefaultState() const { return default_state_; }
  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;
  // The clip of a state (inline, or loaded by path on first use); none for a length-only state.
  AnimationClip* ClipOf(int state) const;

  // What the animator walks each frame: per state, the any-state transitions then its own, in
  // file order; and the lowest exit time among them (infinity when none has one).
  const std::vector<const AnimatorTransition*>& Candidates(int state) const { return candidates_[state]; }
  float FirstExitTime(int state) const { return first_exit_[state]; }
  // Tells this controller apart from one made later at the same address (a 32-bit count of the
  // controllers made in the process).
  std::uint32_t Serial() const { return serial_; }

 private:
  friend struct ControllerReader;
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorState> states_;
  std::vector<AnimatorTransition> transitions_;
  std::vector<int> any_state_;
  int default_state_ = 0;
  std::vector<std::vector<const AnimatorTransition*>> candidates_;
  std::vector<float> first_exit_;
  std::uint32_t serial_;
  mutable std::vector<Ref<AnimationClip>> loaded_clips_;  // per state, for clip_path
  mutable std::vector<bool> clip_tried_;
};

}  // namespace engine
