#pragma once
// The owner of the app's one Lua environment: adds the module loader, requires the entry module
// "GameStart", ticks the environment every frame (a full collection every 100 frames) and tells
// the scripts of pause, resume and focus changes.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/lua/lua_env.h"

class LuaManager : public engine::Component {
 public:
  using AddCustomLoader = std::function<void(engine::lua::LuaEnv&)>;

  static constexpr const char* m_luaScript = "GameStart";

  // The component on the object named "LuaManager" (made, and kept across scene loads, when
  // there is none). None only when no engine is running.
  static LuaManager* Instance();

  engine::lua::LuaEnv* CreateLuaEnv();
  void Init(AddCustomLoader addCustomLoader);
  // False when the script failed to load or run (the error is logged).
  bool LoadScript(const std::string& scriptName);
  bool SafeDoString(const std::string& scriptContent);

  engine::lua::LuaEnv* LuaEnv() const { return m_luaEnv.get(); }
  bool ScriptsLoaded() const { return luaScriptLoadFinish; }
  // Whether the last Init could not run the entry module (missing, a syntax or runtime error, or
  // no environment). Kept for the process, past the component and the engine, so that the app
  // can end a run whose scripts never started with a failure status.
  static bool EntryModuleFailed() { return entry_module_failed; }

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnDestroy() override;

  std::unique_ptr<engine::lua::LuaEnv> m_luaEnv;

 private:
  static inline engine::Ref<LuaManager> instance;
  static inline AddCustomLoader m_customLoaderFunc;
  static inline bool entry_module_failed = false;
  bool luaScriptLoadFinish = false;
};
