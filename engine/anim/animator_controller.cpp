/*
 * Builds an AnimatorController from a JSON document and answers lookups on the result.
 * MakeController calls FromJson, which hands the parsed document to a ControllerReader; that fills
 * the parameters first, then the states, then the transitions, because conditions are stored as
 * parameter indices and transitions as state indices. Bad entries are skipped with a warning,
 * while a document without a usable state fails as a whole. Once the transitions are complete,
 * FromJson looks for cycles and builds the per-state candidate lists and lowest exit times that an
 * Animator reads while playing. Clips named by path are not touched during reading; ClipOf loads
 * them later and caches them.
 */
#include "engine/anim/animator_controller.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/assets/data_asset.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

using Json = nlohmann::json;

AnimatorController::AnimatorController(std::string name) : Asset(std::move(name)) {
  // The count is shared by all controllers and atomic, so two made on different threads still get
  // different numbers. It starts at 1, which keeps a new Animator's bound serial of 0 from
  // matching the first controllers made.
  static std::atomic<std::uint32_t> next{1};
  serial_ = next++;
}

// Linear search that gives the index, or -1 for an unknown name. ReadStates also calls it while
// the list is still growing, to find names already taken, so a name stands for one index at most.
int AnimatorController::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Works like FindState. The index it returns is what AnimatorCondition::parameter stores, so the
// order of the parameters must not change once conditions have been read.
int AnimatorController::FindParameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// An inline clip wins over a path. The method is const but fills the mutable caches, so concurrent
// calls on one controller need outside locking.
AnimationClip* AnimatorController::ClipOf(int state) const {
  // This also covers state -1, which an Animator holds before it has entered a state.
  if (state < 0 || state >= static_cast<int>(states_.size())) return nullptr;
  const AnimatorState& s = states_[state];
  if (s.inline_clip) return s.inline_clip.get();
  if (s.clip_path.empty()) return nullptr;
  // Both caches are sized on the first lookup by path, one slot per state. The states are fixed by
  // then, so the sizes agree on later calls and the cached clips are kept.
  if (loaded_clips_.size() != states_.size()) {
    loaded_clips_.assign(states_.size(), {});
    clip_tried_.assign(states_.size(), false);
  }
  // An empty slot, whether never filled or no longer giving a clip, falls through to a new load. A
  // failed load is therefore tried again on the next call.
  if (AnimationClip* c = loaded_clips_[state].Get()) return c;
  auto* clip = Resources::Load<AnimationClip>(s.clip_path);
  // clip_tried_ limits the warning to the first failed attempt for each state; without it, the
  // repeated attempts would log it again and again.
  if (!clip && !clip_tried_[state]) {
    Log::Warning("AnimatorController '" + Name() + "': the clip '" + s.clip_path + "' of the state '" + s.name +
                 "' is not an AnimationClip in the resources folder; the state plays its own length (" +
                 std::to_string(s.length) + " s) without animated values.");
  }
  clip_tried_[state] = true;
  loaded_clips_[state] = clip;
  return clip;
}

// Fills one controller in place through its friend access. It holds references to the controller
// and the warning list, so both must outlive it. The texts passed to Warn leave out the
// controller's name, which FromJson puts in front at the end.
struct ControllerReader {
  AnimatorController& c;
  std::vector<std::string>& warnings;

  void Warn(const std::string& what) { warnings.push_back(what); }

  static const char* TypeName(AnimatorParameterType t) {
    switch (t) {
      case AnimatorParameterType::Float: return "float";
      case AnimatorParameterType::Int: return "int";
      case AnimatorParameterType::Bool: return "bool";
      case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
  }

  // Keeps the valid parameters in file order. A bad entry costs just itself, and a document whose
  // list is unusable still loads, though conditions then find no parameter to refer to.
  void ReadParameters(const Json& list) {
    if (!list.is_array()) return Warn("\"parameters\" is not a list; the controller has no parameters");
    for (const auto& p : list) {
      // The order of these tests matters: reading a missing key with [] on a const JSON object is
      // undefined, so contains() has to come first.
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("type") ||
          !p["type"].is_string()) {
        Warn("a parameter needs a \"name\" and a \"type\" (trigger, bool, int, float); it is skipped");
        continue;
      }
      AnimatorParameter param;
      param.name = p["name"].get<std::string>();
      std::string type = p["type"].get<std::string>();
      if (type == "trigger") param.type = AnimatorParameterType::Trigger;
      else if (type == "bool") param.type = AnimatorParameterType::Bool;
      else if (type == "int") param.type = AnimatorParameterType::Int;
      else if (type == "float") param.type = AnimatorParameterType::Float;
      else {
        Warn("the parameter '" + param.name + "' has the unknown type '" + type +
             "' (trigger, bool, int, float); it is skipped");
        continue;
      }
      // The first parameter of a name wins. This runs before the push, so the search cannot find
      // the entry being read.
      if (c.FindParameter(param.name) >= 0) {
        Warn("a second parameter named '" + param.name + "'; it is skipped");
        continue;
      }
      // A default of the wrong type does not drop the parameter; it keeps the zero or false it was
      // constructed with.
      if (p.contains("default")) {
        const Json& d = p["default"];
        bool ok = true;
        switch (param.type) {
          case AnimatorParameterType::Bool:
          case AnimatorParameterType::Trigger:
            ok = d.is_boolean();
            if (ok) param.default_bool = d.get<bool>();
            break;
          case AnimatorParameterType::Int:
            // An int takes whole JSON numbers alone, so 2.0 is refused here, while a float below
            // accepts both 2 and 2.5.
            ok = d.is_number_integer();
            if (ok) param.default_int = d.get<int>();
            break;
          case AnimatorParameterType::Float:
            ok = d.is_number();
            if (ok) param.default_float = d.get<float>();
            break;
        }
        if (!ok) {
          Warn("the default of the " + std::string(TypeName(param.type)) + " parameter '" + param.name +
               "' is of the wrong type; it starts at " + (param.type == AnimatorParameterType::Bool ||
                                                            param.type == AnimatorParameterType::Trigger
                                                        ? "false" : "0"));
        }
      }
      c.parameters_.push_back(std::move(param));
    }
  }

  // Returns false with `error` set, which must not be null, when the list is missing or empty or
  // when no entry in it was valid. On success there is at least one state, which FromJson relies
  // on when it falls back to state 0.
  bool ReadStates(const Json& list, std::string* error) {
    if (!list.is_array() || list.empty()) {
      *error = "a controller needs \"states\": a list of at least one state";
      return false;
    }
    for (const auto& s : list) {
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty()) {
        Warn("a state needs a \"name\"; it is skipped");
        continue;
      }
      AnimatorState state;
      state.name = s["name"].get<std::string>();
      // Transitions refer to states by name, so a second state of the same name could never be
      // reached; the first one stays.
      if (c.FindState(state.name) >= 0) {
        Warn("a second state named '" + state.name + "'; it is skipped");
        continue;
      }
      // Remembers whether the state itself stated a valid loop flag, since an inline clip's own
      // flag applies when it did not.
      bool loop_given = false;
      if (s.contains("length")) {
        if (s["length"].is_number() && s["length"].get<double>() >= 0) state.length = s["length"].get<float>();
        else Warn("the state '" + state.name + "': \"length\" is seconds, 0 or more; it is 0");
      }
      if (s.contains("loop")) {
        if (s["loop"].is_boolean()) {
          state.loop = s["loop"].get<bool>();
          loop_given = true;
        } else {
          Warn("the state '" + state.name + "': \"loop\" is true or false; it does not loop");
        }
      }
      if (s.contains("speed")) {
        if (s["speed"].is_number()) state.speed = s["speed"].get<float>();
        else Warn("the state '" + state.name + "': \"speed\" is a number; it is 1");
      }
      if (s.contains("clip")) {
        const Json& clip = s["clip"];
        if (clip.is_string()) {
          // The path is stored unchecked. A wrong one shows up when ClipOf first tries to load it,
          // and the state then keeps the length given here.
          state.clip_path = clip.get<std::string>();
        } else if (clip.is_object()) {
          std::string why;
          std::vector<std::string> clip_warnings;
          // The clip reader takes text, so the nested object is written out again and parsed a
          // second time. Its warnings are passed on with this state's.
          auto made = AnimationClip::FromJson(state.name, clip.dump(), &why, &clip_warnings);
          for (auto& w : clip_warnings) Warn(w + "; it is skipped");
          if (made) {
            // The clip's length replaces a "length" given beside it: with "length": 2 and a clip
            // of 0.5 s, the state lasts 0.5 s. Both values are read before the pointer is moved
            // away.
            state.length = made->Length();
            if (!loop_given) state.loop = made->IsLooping();
            state.inline_clip = std::move(made);
          } else {
            Warn("the state '" + state.name + "': " + why + "; the state has no clip");
          }
        } else {
          Warn("the state '" + state.name + "': \"clip\" is a clip or a resource path; the state has no clip");
        }
      }
      // An unknown key costs a warning and nothing else; the state is still added.
      for (const auto& [key, value] : s.items()) {
        if (key != "name" && key != "length" && key != "loop" && key != "speed" && key != "clip") {
          Warn("the state '" + state.name + "': the entry '" + key + "' is unknown; it is ignored");
        }
      }
      c.states_.push_back(std::move(state));
    }
    if (c.states_.empty()) {
      *error = "a controller needs at least one valid state";
      return false;
    }
    return true;
  }

  // Turns one condition into parameter index, mode and threshold. An empty result means the reason
  // has already been put in the warnings, and the caller then drops the whole transition.
  std::optional<AnimatorCondition> ReadCondition(const Json& j, const std::string& where) {
    if (!j.is_object() || !j.contains("parameter") || !j["parameter"].is_string()) {
      Warn(where + ": a condition names its \"parameter\"");
      return std::nullopt;
    }
    std::string name = j["parameter"].get<std::string>();
    AnimatorCondition cond;
    cond.parameter = c.FindParameter(name);
    if (cond.parameter < 0) {
      Warn(where + ": the condition's parameter '" + name + "' does not exist");
      return std::nullopt;
    }
    AnimatorParameterType type = c.parameters_[cond.parameter].type;
    // A missing mode, or one that is not a string, counts as "if". {"parameter": "jump"} is thus
    // complete for a trigger or bool, while for an int or float it is refused by the type check
    // below.
    std::string mode = j.contains("mode") && j["mode"].is_string() ? j["mode"].get<std::string>() : "if";
    if (mode == "if") cond.mode = ConditionMode::If;
    else if (mode == "ifNot") cond.mode = ConditionMode::IfNot;
    else if (mode == "greater") cond.mode = ConditionMode::Greater;
    else if (mode == "less") cond.mode = ConditionMode::Less;
    else if (mode == "equals") cond.mode = ConditionMode::Equals;
    else if (mode == "notEqual") cond.mode = ConditionMode::NotEqual;
    else {
      Warn(where + ": the condition mode '" + mode + "' is unknown (if, ifNot, greater, less, equals, notEqual)");
      return std::nullopt;
    }
    // Starts as false so that a mode has to be allowed for its type: triggers take if, bools if
    // and ifNot, ints the four comparisons, and floats greater and less.
    bool fits = false;
    switch (type) {
      case AnimatorParameterType::Trigger: fits = cond.mode == ConditionMode::If; break;
      case AnimatorParameterType::Bool: fits = cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot; break;
      case AnimatorParameterType::Int:
        fits = cond.mode != ConditionMode::If && cond.mode != ConditionMode::IfNot;
        break;
      case AnimatorParameterType::Float: fits = cond.mode == ConditionMode::Greater || cond.mode == ConditionMode::Less; break;
    }
    if (!fits) {
      Warn(where + ": the " + std::string(TypeName(type)) + " parameter '" + name + "' has no condition mode '" +
           mode + "'");
      return std::nullopt;
    }
    // Without a threshold the comparison is against 0.
    if (j.contains("threshold")) {
      if (!j["threshold"].is_number()) {
        Warn(where + ": the threshold of '" + name + "' is not a number");
        return std::nullopt;
      }
      cond.threshold = j["threshold"].get<float>();
    }
    return cond;
  }

  // Runs once for "transitions" and once for "anyState". Each kept transition goes into the one
  // shared list; its index is then recorded either with its source state or in the any-state list.
  void ReadTransitions(const Json& list, bool any_state) {
    if (!list.is_array()) {
      return Warn(std::string(any_state ? "\"anyState\"" : "\"transitions\"") + " is not a list; it is ignored");
    }
    int index = 0;
    for (const auto& t : list) {
      // The index counts dropped entries too, so the number in a warning is the zero-based
      // position in the file's list.
      std::string where = std::string(any_state ? "any-state transition " : "transition ") + std::to_string(index++);
      if (!t.is_object()) {
        Warn(where + " is not an object; it is dropped");
        continue;
      }
      AnimatorTransition tr;
      if (!any_state) {
        // A missing "from" becomes an empty name. ReadStates refuses empty names, so the search
        // fails and the transition is dropped with a warning.
        std::string from = t.contains("from") && t["from"].is_string() ? t["from"].get<std::string>() : "";
        tr.from = c.FindState(from);
        if (tr.from < 0) {
          Warn(where + ": the state '" + from + "' it starts from does not exist; it is dropped");
          continue;
        }
        where += " (from '" + from + "')";
      }
      std::string to = t.contains("to") && t["to"].is_string() ? t["to"].get<std::string>() : "";
      tr.to = c.FindState(to);
      if (tr.to < 0) {
        Warn(where + ": the state '" + to + "' it leads to does not exist; it is dropped");
        continue;
      }
      bool ok = true;
      if (t.contains("conditions")) {
        if (!t["conditions"].is_array()) {
          Warn(where + ": \"conditions\" is not a list; it is dropped");
          continue;
        }
        // One unreadable condition rejects the whole transition. Leaving out just that condition
        // would make the transition fire in more cases than the file asks for.
        for (const auto& cj : t["conditions"]) {
          auto cond = ReadCondition(cj, where);
          if (!cond) {
            ok = false;
            break;
          }
          tr.conditions.push_back(*cond);
        }
      }
      if (!ok) {
        Warn(where + " is dropped, since one of its conditions cannot be read");
        continue;
      }
      // For these four entries a value of the wrong type leaves the default in place: no exit
      // time, exit time 1, duration 0, and entering its own state allowed.
      if (t.contains("hasExitTime") && t["hasExitTime"].is_boolean()) tr.has_exit_time = t["hasExitTime"].get<bool>();
      if (t.contains("exitTime") && t["exitTime"].is_number()) tr.exit_time = t["exitTime"].get<float>();
      if (t.contains("duration") && t["duration"].is_number()) tr.duration = t["duration"].get<float>();
      if (t.contains("canTransitionToSelf") && t["canTransitionToSelf"].is_boolean()) {
        tr.can_transition_to_self = t["canTransitionToSelf"].get<bool>();
      }
      // With nothing to wait for, the transition would hold on every check and its source state
      // would be left at once. Exit time 1 lets the state finish: one of 2 s at speed 1 is left
      // after 2 s.
      if (!tr.has_exit_time && tr.conditions.empty()) {
        Warn(where + " has neither conditions nor an exit time; it waits for the end of the state (exit time 1)");
        tr.has_exit_time = true;
        tr.exit_time = 1;
      }
      // The id is the size before the push, hence the index of the new entry. After the move `tr`
      // is no longer read; the source comes from the stored copy.
      int id = static_cast<int>(c.transitions_.size());
      c.transitions_.push_back(std::move(tr));
      if (any_state) c.any_state_.push_back(id);
      else c.states_[c.transitions_.back().from].transitions.push_back(id);
    }
  }

  // A transition "needs no time" when it can fire again at once after entering its source: no
  // exit time (or one at 0) and no trigger among its conditions (a trigger is used up).
  bool Instant(const AnimatorTransition& t) const {
    if (t.has_exit_time && t.exit_time > 0) return false;
    for (const auto& cond : t.conditions) {
      if (c.parameters_[cond.parameter].type == AnimatorParameterType::Trigger) return false;
    }
    return true;
  }

  // What the conditions met so far along a path of transitions demand of each parameter; a
  // transition whose conditions contradict them cannot follow in the same frame's state.
  struct Demand {
    int bool_value = -1;  // -1 free, 0 false, 1 true
    // The starting bounds lie far outside the range of a float, so a bound no condition has set
    // excludes no threshold.
    double lo = -1e300, hi = 1e300;  // exclusive bounds
    std::vector<double> equal, not_equal;
  };

  // Adds the transition's conditions to `d` and tells whether they can still all hold. On false
  // `d` is left partly changed, so the caller passes a copy. For example, greater 5 sets lo to 5,
  // a later less 3 sets hi to 3, and 5 >= 3 rejects the path.
  static bool Admit(std::vector<Demand>& d, const AnimatorTransition& t) {
    for (const AnimatorCondition& cond : t.conditions) {
      Demand& m = d[cond.parameter];
      double v = cond.threshold;
      switch (cond.mode) {
        case ConditionMode::If:
        case ConditionMode::IfNot: {
          int want = cond.mode == ConditionMode::If ? 1 : 0;
          if (m.bool_value >= 0 && m.bool_value != want) return false;
          m.bool_value = want;
          break;
        }
        case ConditionMode::Greater: m.lo = std::max(m.lo, v); break;
        case ConditionMode::Less: m.hi = std::min(m.hi, v); break;
        case ConditionMode::Equals: m.equal.push_back(v); break;
        case ConditionMode::NotEqual: m.not_equal.push_back(v); break;
      }
      // All is checked again after each condition, because a new bound can rule out an earlier
      // equal value and the reverse: equals 4 followed by greater 4 fails, as 4 is not above the
      // exclusive bound 4. Equals 1 and equals 2 fail against each other through front().
      if (m.lo >= m.hi) return false;
      for (double e : m.equal) {
        if (e <= m.lo || e >= m.hi || e != m.equal.front()) return false;
        for (double n : m.not_equal) {
          if (n == e) return false;
        }
      }
    }
    return true;
  }

  // Adds warnings and leaves the controller as it is. It needs the full transition list, since it
  // builds its graph from that.
  void CheckInstantCycles() {
    const int n = static_cast<int>(c.states_.size());
    std::vector<std::vector<int>> next(n);  // transition ids by source state
    for (std::size_t id = 0; id < c.transitions_.size(); ++id) {
      const auto& t = c.transitions_[id];
      // The graph holds transitions between two different states. Any-state transitions have
      // source -1, which would not be a valid index here, and get their own check below.
      if (t.from >= 0 && Instant(t) && t.from != t.to) next[t.from].push_back(static_cast<int>(id));
    }
    for (int id : c.any_state_) {
      const auto& t = c.transitions_[id];
      if (Instant(t) && t.can_transition_to_self) {
        Warn("the any-state transition to '" + c.states_[t.to].name +
             "' needs no time and may enter its own state again; it is taken at most once a frame");
      }
    }
    // Depth-first over paths whose conditions can all hold at once; bounded, so a large
    // controller cannot make loading slow.
    int budget = 10000;
    // `path` keeps the visited states in order for the message, and `on_path` answers membership
    // without a search; the two must change together.
    std::vector<int> path;
    std::vector<bool> on_path(n, false);
    // A std::function is used because the lambda calls itself. It returns true once a cycle has
    // been reported, which ends the search at every level. The demands are passed by value, so
    // each level owns its own.
    std::function<bool(int, std::vector<Demand>)> visit = [&](int s, std::vector<Demand> demand) {
      // The budget is shared by all starting states. Once it is used up, every further visit
      // returns before marking anything, and the search ends without a finding.
      if (--budget < 0) return false;
      on_path[s] = true;
      path.push_back(s);
      for (int id : next[s]) {
        const AnimatorTransition& t = c.transitions_[id];
        // Each outgoing transition starts from the demands of the path so far; sharing one copy
        // would let a sibling's conditions rule it out.
        std::vector<Demand> d = demand;
        if (!Admit(d, t)) continue;
        if (on_path[t.to]) {
          std::string cycle;
          bool on = false;
          // The path may have a lead-in that is not part of the cycle. With path A, B, C and a
          // transition from C to B, printing starts at B and gives 'B' -> 'C' -> 'B'.
          for (int p : path) {
            if (p == t.to) on = true;
            if (on) cycle += "'" + c.states_[p].name + "' -> ";
          }
          cycle += "'" + c.states_[t.to].name + "'";
          Warn("the transitions " + cycle + " form a cycle that needs no time; the animator takes one of them a frame");
          return true;
        }
        if (visit(t.to, std::move(d))) return true;
      }
      // Undone on the way back, so that another path may pass through this state without being
      // taken for a cycle.
      path.pop_back();
      on_path[s] = false;
      return false;
    };
    // Each state is tried as a start with no demands, because a lead-in's conditions could hide a
    // cycle further on. The first one found ends the loop, so at most one is reported.
    for (int s = 0; s < n; ++s) {
      if (visit(s, std::vector<Demand>(c.parameters_.size()))) break;
    }
  }
};

std::unique_ptr<AnimatorController> AnimatorController::FromJson(const std::string& name, std::string_view json,
                                                                 std::string* error,
                                                                 std::vector<std::string>* warnings) {
  std::vector<std::string> local;
  // The reader needs a list to write to even when the caller wants no warnings.
  std::vector<std::string>& w = warnings ? *warnings : local;
  std::string why;
  auto fail = [&](const std::string& text) -> std::unique_ptr<AnimatorController> {
    if (error) *error = "the controller '" + name + "': " + text;
    return nullptr;
  };
  // The last argument turns exceptions off; broken text then gives a discarded value, which the
  // next line tests.
  Json j = Json::parse(json.begin(), json.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  auto made = std::make_unique<AnimatorController>(name);
  ControllerReader reader{*made, w};
  if (j.contains("parameters")) reader.ReadParameters(j["parameters"]);
  // A missing "states" is passed on as null, which is no list, so it fails with the same message
  // as an empty one.
  if (!reader.ReadStates(j.contains("states") ? j["states"] : Json(), &why)) return fail(why);
  if (j.contains("transitions")) reader.ReadTransitions(j["transitions"], false);
  if (j.contains("anyState")) reader.ReadTransitions(j["anyState"], true);
  if (j.contains("defaultState")) {
    // A default that is not a string becomes an empty name, which no state has, and so ends in the
    // fallback to the first state.
    std::string def = j["defaultState"].is_string() ? j["defaultState"].get<std::string>() : "";
    int index = made->FindState(def);
    if (index < 0) {
      reader.Warn("the default state '" + def + "' does not exist; the first state '" + made->states_[0].name +
                  "' is the default");
      index = 0;
    }
    made->default_state_ = index;
  }
  for (const auto& [key, value] : j.items()) {
    if (key != "type" && key != "parameters" && key != "states" && key != "transitions" && key != "anyState" &&
        key != "defaultState") {
      reader.Warn("the entry '" + key + "' is unknown; it is ignored");
    }
  }
  reader.CheckInstantCycles();
  const std::size_t n = made->states_.size();
  // The candidates are pointers into transitions_, so they are built after the last push; a later
  // push could move the elements and leave the pointers dangling.
  made->candidates_.assign(n, {});
  made->first_exit_.assign(n, std::numeric_limits<float>::infinity());
  for (std::size_t s = 0; s < n; ++s) {
    auto add = [&](int id) {
      const AnimatorTransition& t = made->transitions_[id];
      made->candidates_[s].push_back(&t);
      if (t.has_exit_time) made->first_exit_[s] = std::min(made->first_exit_[s], t.exit_time);
    };
    // The order here is the order of precedence: with any-state id 3 and own ids 0 and 2, the list
    // points at 3, 0, 2.
    for (int id : made->any_state_) add(id);
    for (int id : made->states_[s].transitions) add(id);
  }
  // The list may already hold texts of another controller from the caller. Those that carry the
  // prefix are left alone, so none gets it twice.
  for (auto& text : w) {
    if (!text.starts_with("the controller")) text = "the controller '" + name + "': " + text;
  }
  return made;
}

namespace {
// Passes a list of its own so that the warnings reach the log. They are logged even when the load
// fails, for instance when every state was skipped, and so explain the error.
std::unique_ptr<Asset> MakeController(const std::string& name, std::string_view json, std::string* error) {
  std::vector<std::string> warnings;
  auto made = AnimatorController::FromJson(name, json, error, &warnings);
  for (const auto& w : warnings) Log::Warning("AnimatorController: " + w + ".");
  return made;
}
}  // namespace

}  // namespace engine

ENGINE_REGISTER_CLASS(engine::AnimatorController, "AnimatorController") { c.Base<engine::Asset>(); }
// Ties the data asset type name to MakeController, which gets the asset's name and JSON text.
ENGINE_REGISTER_DATA_ASSET("AnimatorController", engine::MakeController);
