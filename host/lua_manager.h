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
  void LoadScript(const std::string& scriptName);
  void SafeDoString(const std::string& scriptContent);

  engine::lua::LuaEnv* LuaEnv() const { return m_luaEnv.get(); }
  bool ScriptsLoaded() const { return luaScriptLoadFinish; }

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnDestroy() override;

  std::unique_ptr<engine::lua::LuaEnv> m_luaEnv;

 private:
  static inline engine::Ref<LuaManager> instance;
  static inline AddCustomLoader m_customLoaderFunc;
  bool luaScriptLoadFinish = false;
};
