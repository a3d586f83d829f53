#include "content/coroutine_starter.h"

#include "engine/core/engine.h"

CoroutineStarter* CoroutineStarter::Instance() {
  if (!engine::Engine::Current()) return nullptr;
  if (!instance) instance = engine::Ref<CoroutineStarter>(engine::FindObjectOfType<CoroutineStarter>());
  return instance.Get();
}

// Placed by scene files; not offered to the scripts.
ENGINE_REGISTER_CLASS(CoroutineStarter, "CoroutineStarter") {
  c.Base<engine::Component>().Factory();
}
