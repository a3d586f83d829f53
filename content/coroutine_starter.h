#pragma once
// The scene component on which the calling-back file readers run their routines. Nothing in the
// app creates one: a scene (or the scripts) places it before a calling-back read of a packaged
// file.

#include <optional>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/reflect/object.h"

// A routine made for a script and not started yet (the web reads of LoadFileUtils'
// LoadStreamingAssets*Impl). A script hands it to a component's StartCoroutine; it runs once.
class ScriptRoutine : public engine::Object {
 public:
  ScriptRoutine() = default;
  explicit ScriptRoutine(engine::Routine routine) : routine_(std::move(routine)) {}
  // The routine, taken out; none after the first call.
  std::optional<engine::Routine> Take();

 private:
  std::optional<engine::Routine> routine_;
};

class CoroutineStarter : public engine::Component {
 public:
  // Starts a script's routine on this component (its first step runs inside the call). Misuse,
  // raised as a Lua error: none given, or one that was started already.
  void StartScriptRoutine(ScriptRoutine* routine);

  // The cached component if it still exists; otherwise the first one found among the loaded
  // objects, which is then cached. None when the loaded scenes hold none (or no engine runs).
  static CoroutineStarter* Instance();

 private:
  static inline engine::Ref<CoroutineStarter> instance;
};
