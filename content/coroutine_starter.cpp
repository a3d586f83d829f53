/*
 * Finds and caches the scene component that runs read routines, and lets scripts start a wrapped
 * routine on it once.
 */
#include "content/coroutine_starter.h"

#include <utility>

#include "engine/core/engine.h"

CoroutineStarter* CoroutineStarter::Instance() {
  if (!engine::Engine::Current()) return nullptr;
  // A cached component that has been destroyed makes the reference test false, which triggers a
  // new search.
  if (!instance) instance = engine::Ref<CoroutineStarter>(engine::FindObjectOfType<CoroutineStarter>());
  return instance.Get();
}

// Placed by scene files; not offered to the scripts.
std::optional<engine::Routine> ScriptRoutine::Take() { return std::exchange(routine_, std::nullopt); }

void CoroutineStarter::StartScriptRoutine(ScriptRoutine* routine) {
  if (!routine) throw engine::ValueError("StartCoroutine needs a routine (one that LoadFileUtils made)");
  // Taking the routine empties the wrapper before the start, so a second call with it ends in the
  // error below.
  std::optional<engine::Routine> r = routine->Take();
  if (!r) throw engine::ValueError("StartCoroutine: this routine was started already; a routine runs once");
  StartCoroutine(std::move(*r));
}

ENGINE_REGISTER_CLASS(ScriptRoutine, "ScriptRoutine") {}

ENGINE_REGISTER_CLASS(CoroutineStarter, "CoroutineStarter") {
  c.Base<engine::Component>().Factory();
  c.Method("StartCoroutine", [](CoroutineStarter& self, ScriptRoutine* routine) { self.StartScriptRoutine(routine); });
}
