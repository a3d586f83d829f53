#pragma once
// The two singleton bases.
//
// MonoSingleton<T>: an engine component that is the one service of its class. Instance finds an
// active T in the loaded scenes or makes an object named after T (the bare class name) that is
// kept across scene loads. Once a T is destroyed, Instance gives none for the rest of the run
// (the life of the running engine), whichever T it was. A derived class that overrides OnDestroy
// without calling this one keeps its Instance working. After the engine's quit sequence Instance
// gives none as well (every object is gone, and none is made again).
//
// Singleton<T>: a plain object made on first use (thread-safe), never replaced or released.

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/object.h"
#include "engine/reflect/type_registry.h"

template <class T>
class MonoSingleton : public engine::Component {
 public:
  static T* Instance() {
    if (ApplicationIsQuitting()) return nullptr;
    engine::Engine* running = engine::Engine::Current();
    if (!running) {
      engine::Log::Error(engine::TypeName<T>() + ".Instance was asked for before the engine started.");
      return nullptr;
    }
    // After the quit sequence the run is over: no object is made that would never be destroyed.
    if (running->IsShutDown()) return nullptr;
    if (!s_Instance) s_Instance = engine::Ref<T>(engine::FindObjectOfType<T>());
    if (!s_Instance) {
      engine::GameObject* go = engine::GameObject::Create(engine::TypeName<T>());
      T* made = go->AddComponent<T>();
      // Awake of the new component may already have asked for Instance and found it.
      if (!s_Instance) s_Instance = engine::Ref<T>(made);
      engine::DontDestroyOnLoad(go);
    }
    return s_Instance.Get();
  }

  static bool ApplicationIsQuitting() { return s_quitting && s_quitting_epoch == engine::Engine::Epoch(); }

  void OnDestroy() override {
    s_quitting = true;
    s_quitting_epoch = engine::Engine::Epoch();
  }

 protected:
  MonoSingleton() = default;

 private:
  static inline engine::Ref<T> s_Instance;
  static inline bool s_quitting = false;
  static inline std::uint64_t s_quitting_epoch = 0;
};

template <class T>
class Singleton {
 public:
  static T* Instance() {
    static T instance;
    return &instance;
  }

 protected:
  Singleton() = default;
};
