#pragma once
// The entry object's component: it starts the app (scene 1, the timer service, the package mode,
// the cloud services and the launch, patch and play states) and holds what other parts of the
// host reach through it.

#include "engine/audio/audio_listener.h"
#include "engine/core/game_object.h"
#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_state.h"
#include "host/lua_manager.h"

class GameStart : public engine::Component {
 public:
  // The entry component; set when it is created, never cleared.
  static GameStart* Instance() { return s_instance.Get(); }

  // The worker thread and main-thread queue of the local database; the scripts fill both.
  static inline engine::Ref<AsyncThreadTask> m_AsyncThreadTask;
  static inline engine::Ref<MainThreadTask> m_MainThreadTask;

  engine::Ref<engine::GameObject> uiCamera;         // set by the scene
  engine::Ref<engine::AudioListener> audioListener;  // set by the scene

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationQuit() override;

 private:
  void InitGame();
  static void callBackFunc();

  static inline engine::Ref<GameStart> s_instance;
};

// The play state: reads the bundle manifest, loads the three icon atlases and requests an
// app-open ad; once the atlas loads have been handled it starts the scripts.
class GamePlayState : public GameBaseState {
 public:
  void OnEnter() override;
  static void CallBack();
  // The module loader: "a.b" is the file "a/b.lua" under "Lua" in the resource search list.
  static std::optional<engine::Bytes> CustomLoader(std::string& filepath);
};
