/*
 * Runs a state machine over a controller's states and poses objects from the current state's clip.
 * Bind adopts the controller lazily and copies its parameter defaults; Enter switches state and
 * caches its length, loop flag, speed and clip binding. Parameter access marks the animator dirty,
 * and CheckTransitions clears that mark, tests the candidate transitions and enters the target of
 * the first that holds. Public calls that need the state or a parameter value go through Bind
 * first, so they work before Awake and after a change of controller.
 */
#include "engine/anim/animator.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
const char* TypeWord(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}
// CurrentStateName returns a reference, so its empty answer needs a string that outlives the call.
const std::string kNoName;

// Free functions, not members: calls inside the library then need no indirection.
bool Holds(const AnimatorParameterValue* params, const AnimatorTransition& t, float normalized) {
  if (t.has_exit_time && normalized < t.exit_time) return false;
  for (const AnimatorCondition& cond : t.conditions) {
    const AnimatorParameterValue& p = params[cond.parameter];
    bool ok = false;
    switch (cond.mode) {
      case ConditionMode::If: ok = p.b; break;
      case ConditionMode::IfNot: ok = !p.b; break;
      case ConditionMode::Greater:
        // An int parameter is compared with the fractional threshold as it is: 3 is greater than
        // 2.5.
        ok = p.type == AnimatorParameterType::Int ? p.i > cond.threshold : p.f > cond.threshold;
        break;
      case ConditionMode::Less:
        ok = p.type == AnimatorParameterType::Int ? p.i < cond.threshold : p.f < cond.threshold;
        break;
      // Here the threshold is cut to a whole number first, so 2.9 compares as 2.
      case ConditionMode::Equals: ok = p.i == static_cast<int>(cond.threshold); break;
      case ConditionMode::NotEqual: ok = p.i != static_cast<int>(cond.threshold); break;
    }
    if (!ok) return false;
  }
  return true;
}

// Clears the triggers named by the transition that was taken, so that each fires once. Triggers it
// does not name stay set and can still start a later transition.
void UseTriggers(AnimatorParameterValue* params, const AnimatorTransition& t) {
  for (const AnimatorCondition& cond : t.conditions) {
    AnimatorParameterValue& p = params[cond.parameter];
    if (p.type == AnimatorParameterType::Trigger) p.b = false;
  }
}
}  // namespace

// Makes the parameters and state match the current controller and returns whether there is one. It
// is cheap when nothing changed, so callers may repeat it freely. Losing the controller drops the
// state and the clip binding.
bool Animator::Bind() {
  AnimatorController* c = controller.Get();
  if (!c) {
    if (bound_ || state_ >= 0) {
      bound_ = nullptr;
      state_ = -1;
      binding_ = {};
      has_pose_ = false;
    }
    return false;
  }
  // The serial is compared as well as the pointer, so the same address with a new serial is bound
  // afresh: parameters return to their defaults and the default state starts over.
  if (c == bound_ && c->Serial() == bound_serial_) return true;
  bound_ = c;
  bound_serial_ = c->Serial();
  const auto& defs = c->Parameters();
  more_params_.clear();
  if (defs.size() > inline_params_.size()) more_params_.resize(defs.size());
  // Small sets use the storage inside the animator and need no allocation. The pointer is taken
  // after the resize, which may move the vector's elements.
  params_ = more_params_.empty() ? inline_params_.data() : more_params_.data();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    params_[i] = {defs[i].type, defs[i].default_float, defs[i].default_int, defs[i].default_bool};
  }
  Enter(c->DefaultState());
  return true;
}

// Starts a state from time 0. The index must be valid, because it is used unchecked. No pose is
// written here; that happens when the binding is next applied.
void Animator::Enter(int state) {
  AnimatorController* c = bound_;
  state_ = state;
  time_ = 0;
  // The new state has its own transitions, so they have to be checked even if no parameter
  // changes.
  dirty_ = true;
  const AnimatorState& s = c->States()[state];
  AnimationClip* clip = s.inline_clip || !s.clip_path.empty() ? c->ClipOf(state) : nullptr;
  // The clip's length wins over the state's own, but looping is taken from the state and not from
  // the clip.
  length_ = clip ? clip->Length() : s.length;
  loop_ = s.loop;
  state_speed_ = s.speed;
  if (clip && !clip->Curves().empty() && GetGameObject()) {
    binding_ = ClipBinding(*clip, *GetGameObject());
  } else if (has_pose_) {
    binding_ = ClipBinding();
  }
  has_pose_ = !binding_.Empty();
  const float first_exit = c->FirstExitTime(state);
  // Compared with the time in seconds, so that a frame without news needs no division. A state of
  // length 0 is always at normalised time 1.
  if (length_ > 0) exit_at_ = first_exit * length_;
  else exit_at_ = first_exit <= 1 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

float Animator::SampleTime() const {
  if (length_ <= 0) return 0;
  if (loop_) {
    float t = std::fmod(time_, length_);
    return t < 0 ? t + length_ : t;
  }
  return time_ < 0 ? 0 : (time_ > length_ ? length_ : time_);
}

void Animator::ApplyPose() { binding_.Apply(SampleTime()); }

void Animator::CheckTransitions() {
  // Cleared before the loop because Enter sets it again; clearing it afterwards would lose the
  // check that the new state needs.
  dirty_ = false;
  const float normalized = Normalized();
  for (const AnimatorTransition* t : bound_->Candidates(state_)) {
    // A negative `from` marks a transition that is not tied to one source state. Unless it allows
    // it, such a transition must not re-enter the current state, or it would restart that state
    // for as long as its conditions hold.
    if (t->from < 0 && !t->can_transition_to_self && t->to == state_) continue;
    if (Holds(params_, *t, normalized)) {
      // The triggers are used up before the new state is entered, so the same trigger cannot also
      // fire a transition out of it.
      UseTriggers(params_, *t);
      Enter(t->to);
      // One transition at most is taken per call. The candidates belong to the old state, so the
      // loop must not go on after Enter; their order decides which wins when several hold.
      break;
    }
  }
}

void Animator::Awake() { Bind(); }

// Unless the flag asks to keep it, enabling restarts the default state. Parameter values survive
// this, except when Bind finds a new controller and resets them.
void Animator::OnEnable() {
  if (keepAnimatorStateOnDisable) return;
  if (Bind()) Enter(bound_->DefaultState());
}

void Animator::Update() { Step(Time::DeltaTime() * speed); }

Animator::Param* Animator::FindParam(std::string_view name, AnimatorParameterType type, const char* what) {
  return const_cast<Param*>(static_cast<const Animator*>(this)->FindParam(name, type, what));
}

const Animator::Param* Animator::FindParam(std::string_view name, AnimatorParameterType type, const char* what) const {
  // Binding comes before the lookup so that a value set right after a change of controller lands
  // in the new parameters instead of being overwritten by their defaults later.
  const_cast<Animator*>(this)->Bind();
  AnimatorController* c = bound_;
  if (!c) {
    Log::Warning("Animator on '" + Name() + "' has no controller; " + what + "('" + std::string(name) +
                 "') does nothing. Set its controller first.");
    return nullptr;
  }
  int index = c->FindParameter(name);
  // The type has to match exactly: SetBool on a trigger only warns. The index is tested first, so
  // -1 never reaches the array.
  if (index < 0 || params_[index].type != type) {
    Log::Warning("Animator on '" + Name() + "': the controller '" + c->Name() + "' has no " + TypeWord(type) +
                 " parameter '" + std::string(name) + "'" +
                 (index >= 0 ? std::string(" (it is a ") + TypeWord(params_[index].type) + ")" : std::string()) +
                 "; " + what + " does nothing.");
    return nullptr;
  }
  const_cast<Animator*>(this)->dirty_ = true;  // a read marks too: cheap, and keeps this one lookup
  return &params_[index];
}

void Animator::SetTrigger(std::string_view name) {
  // The flag stays up until a transition uses it, ResetTrigger clears it or a new controller is
  // bound.
  if (Param* p = FindParam(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Param* p = FindParam(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Param* p = FindParam(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(std::string_view name) const {
  const Param* p = FindParam(name, AnimatorParameterType::Bool, "GetBool");
  return p && p->b;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (Param* p = FindParam(name, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}
int Animator::GetInteger(std::string_view name) const {
  const Param* p = FindParam(name, AnimatorParameterType::Int, "GetInteger");
  return p ? p->i : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (Param* p = FindParam(name, AnimatorParameterType::Float, "SetFloat")) p->f = value;
}
float Animator::GetFloat(std::string_view name) const {
  const Param* p = FindParam(name, AnimatorParameterType::Float, "GetFloat");
  return p ? p->f : 0.0f;
}
// Asks the controller directly, so it neither binds nor warns, and the parameter's type does not
// matter.
bool Animator::HasParameter(std::string_view name) const {
  const AnimatorController* c = controller.Get();
  return c && c->FindParameter(name) >= 0;
}

// Jumps to a state without regard to transitions, restarting it if it is already current. An
// unknown state or layer leaves the running state untouched.
void Animator::Play(std::string_view state, int layer, float normalized_time) {
  if (layer != 0 && layer != -1) {
    Log::Warning("Animator on '" + Name() + "': there is only layer 0; Play('" + std::string(state) + "', " +
                 std::to_string(layer) + ") does nothing.");
    return;
  }
  if (!Bind()) {
    Log::Warning("Animator on '" + Name() + "' has no controller; Play('" + std::string(state) + "') does nothing.");
    return;
  }
  int index = bound_->FindState(state);
  if (index < 0) {
    Log::Warning("Animator on '" + Name() + "': the state '" + std::string(state) + "' does not exist in the controller '" +
                 bound_->Name() + "'; nothing is played.");
    return;
  }
  Enter(index);
  // This must follow Enter, which resets the time and sets the new length: 0.5 in a 2 second state
  // starts at 1 second. Zero or less starts at the beginning.
  if (normalized_time > 0) time_ = normalized_time * length_;
  // The pose is written at once, so the objects do not show the old one until the next step.
  if (!binding_.Empty()) binding_.Apply(SampleTime());
}

bool Animator::HasState(std::string_view state, int layer) const {
  const AnimatorController* c = controller.Get();
  return layer == 0 && c && c->FindState(state) >= 0;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer != 0) {
    Log::Warning("Animator on '" + Name() + "': there is only layer 0; the state of layer " + std::to_string(layer) +
                 " is empty.");
    return {};
  }
  const_cast<Animator*>(this)->Bind();
  // Without a controller the result is a default info, the same as for another layer.
  if (!bound_ || state_ < 0) return {};
  return {bound_->States()[state_].name, Normalized(), length_, loop_};
}

const std::string& Animator::CurrentStateName() const {
  const_cast<Animator*>(this)->Bind();
  if (!bound_ || state_ < 0) return kNoName;
  return bound_->States()[state_].name;
}

float Animator::CurrentNormalizedTime() const {
  const_cast<Animator*>(this)->Bind();
  return bound_ && state_ >= 0 ? Normalized() : 0.0f;
}

}  // namespace engine

ENGINE_REGISTER_CLASS(engine::Animator, "Animator") {
  using engine::Animator;
  c.Base<engine::Component>().Factory();
  c.Field("controller", &Animator::controller);
  c.Field("speed", &Animator::speed);
  c.Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable);
  c.Method("SetTrigger", [](Animator& a, std::string n) { a.SetTrigger(n); });
  c.Method("ResetTrigger", [](Animator& a, std::string n) { a.ResetTrigger(n); });
  c.Method("SetBool", [](Animator& a, std::string n, bool v) { a.SetBool(n, v); });
  c.Method("GetBool", [](Animator& a, std::string n) { return a.GetBool(n); });
  c.Method("SetInteger", [](Animator& a, std::string n, int v) { a.SetInteger(n, v); });
  c.Method("GetInteger", [](Animator& a, std::string n) { return a.GetInteger(n); });
  c.Method("SetFloat", [](Animator& a, std::string n, float v) { a.SetFloat(n, v); });
  c.Method("GetFloat", [](Animator& a, std::string n) { return a.GetFloat(n); });
  c.Method("Play", [](Animator& a, std::string s) { a.Play(s); });
  // The lambdas carry no default arguments, so each argument count is registered as its own
  // overload.
  c.Method("Play", [](Animator& a, std::string s, int layer) { a.Play(s, layer); });
  c.Method("Play", [](Animator& a, std::string s, int layer, float t) { a.Play(s, layer, t); });
  // Scripts pass the layer first and the name second, the reverse of the C++ method.
  c.Method("HasState", [](Animator& a, int layer, std::string s) { return a.HasState(s, layer); });
  c.Method("GetCurrentStateName", [](Animator& a) { return a.CurrentStateName(); });
  c.Method("GetCurrentNormalizedTime", [](Animator& a) { return a.CurrentNormalizedTime(); });
  // Scripts get the state as a table: name, normalizedTime, length, loop.
  c.Method("GetCurrentAnimatorStateInfo", [](Animator& a, int layer) {
    engine::AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(layer);
    return engine::Value(engine::Value::Record{{"name", info.name},
                                               {"normalizedTime", info.normalized_time},
                                               {"length", info.length},
                                               {"loop", info.loop}});
  });
  c.Property("runtimeAnimatorController", &Animator::GetController, &Animator::SetController);
}
