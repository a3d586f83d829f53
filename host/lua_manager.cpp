/*
 * Finds or makes the one manager component and drives its Lua environment. CreateLuaEnv must run
 * before Init, which installs the loader and requires the entry module; the frame, pause and focus
 * callbacks then work on that environment and do nothing without one. Script text goes through
 * SafeDoString, which turns an exception into a log line and false.
 */
#include "host/lua_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

LuaManager* LuaManager::Instance() {
  if (instance) return instance.Get();
  if (!engine::Engine::Current()) return nullptr;
  engine::GameObject* go = engine::GameObject::Find("LuaManager");
  if (!go) go = engine::GameObject::Create("LuaManager");
  LuaManager* manager = go->GetComponent<LuaManager>();
  if (!manager) manager = go->AddComponent<LuaManager>();
  instance = engine::Ref<LuaManager>(manager);
  engine::DontDestroyOnLoad(go);
  return manager;
}

engine::lua::LuaEnv* LuaManager::CreateLuaEnv() {
  if (!m_luaEnv) m_luaEnv = std::make_unique<engine::lua::LuaEnv>();
  return m_luaEnv.get();
}

void LuaManager::Init(AddCustomLoader addCustomLoader) {
  m_customLoaderFunc = std::move(addCustomLoader);
  // Assumes failure first, so the early return below leaves the right answer for
  // EntryModuleFailed.
  entry_module_failed = true;
  if (!m_luaEnv) {
    engine::Log::Error("InitLuaEnv null!!!");
    return;
  }
  if (m_customLoaderFunc) {
    AddCustomLoader adder = m_customLoaderFunc;  // the adder may replace the stored one
    try {
      adder(*m_luaEnv);
    } catch (const std::exception& e) {
      engine::Log::Exception(e, "Adding the module loader");
    }
  }
  entry_module_failed = !LoadScript(m_luaScript);
  // Marks the attempt as over whatever its result; entry_module_failed tells whether it worked.
  luaScriptLoadFinish = true;
}

bool LuaManager::LoadScript(const std::string& scriptName) {
  return SafeDoString(engine::Format("require('{0}')", scriptName));
}

bool LuaManager::SafeDoString(const std::string& scriptContent) {
  if (!m_luaEnv) return false;
  try {
    m_luaEnv->DoString(scriptContent, "chunk");
    return true;
  } catch (const engine::lua::LuaException& e) {
    engine::Log::Error("Lua exception : " + e.Message() + "\n " + e.StackTrace());
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Lua exception : ") + e.what() + "\n ");
  }
  return false;
}

void LuaManager::Update() {
  if (!m_luaEnv) return;
  m_luaEnv->Tick();
  if (engine::Time::FrameCount() % 100 == 0) m_luaEnv->FullGc();
}

void LuaManager::OnApplicationPause(bool paused) {
  if (!m_luaEnv) return;
  SafeDoString(paused ? "GameStart:OnApplicationPause()" : "GameStart:OnApplicationResume()");
}

void LuaManager::OnApplicationFocus(bool focused) {
  // Focus changes that come before Init has tried the entry module are dropped, as GameStart does
  // not exist yet.
  if (!m_luaEnv || !luaScriptLoadFinish) return;
  SafeDoString(focused ? "GameStart:OnApplicationFocusIn()" : "GameStart:OnApplicationFocusOut()");
}

void LuaManager::OnDestroy() {
  m_luaEnv.reset();
  // The loader is static, so without this it would outlive the component together with whatever it
  // captured.
  m_customLoaderFunc = nullptr;
}
