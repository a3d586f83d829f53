// The Lua host: one environment, the entry module, pause/resume/focus, the frame step with its
// full collection every 100 frames, and the error log of a failed chunk.

#include <thread>

#include "content/resource_manager.h"
#include "engine/lua/lua_env.h"
#include "host/game_start.h"
#include "host/lua_manager.h"
#include "host/player_manager.h"
#include "tests/host/host_fixture.h"

namespace {

using engine::LogLevel;
using engine::lua::LuaEnv;
using engine::lua::LuaException;
using host_test::HostTest;

void AddTheHostLoader(LuaEnv& env) { env.AddLoader(&GamePlayState::CustomLoader); }

class LuaManagerTest : public HostTest {
 protected:
  LuaManagerTest() { ResourceManager::useBundleMode = true; }
  std::string Calls(LuaEnv& env) { return env.DoString("return table.concat(calls, ',')")[0].AsString(); }
  void PauseResumeBlurFocus() {
    engine_->SetPaused(true);
    engine_->SetPaused(false);
    engine_->SetFocused(false);
    engine_->SetFocused(true);
  }
};

TEST_F(LuaManagerTest, InitWithoutAnEnvironmentLogsAndDoesNothingElse) {
  LuaManager* lua = LuaManager::Instance();
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(lua->GetGameObject(), engine::GameObject::Find("LuaManager"));
  EXPECT_EQ(LuaManager::Instance(), lua);

  lua->SafeDoString("error('no environment, no run')");  // nothing to run it in
  int added = 0;
  lua->Init([&](LuaEnv&) { ++added; });
  EXPECT_EQ(added, 0);
  EXPECT_EQ(log_.Messages(LogLevel::Error), std::vector<std::string>{"InitLuaEnv null!!!"});
  EXPECT_FALSE(lua->ScriptsLoaded());
  EXPECT_EQ(lua->LuaEnv(), nullptr);
  PauseResumeBlurFocus();
  Frames(3);
  EXPECT_EQ(log_.Count(LogLevel::Error), 1u);

  LuaEnv* env = lua->CreateLuaEnv();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(lua->CreateLuaEnv(), env);  // never a second one
  EXPECT_EQ(lua->m_luaEnv.get(), env);
}

TEST_F(LuaManagerTest, InstanceTakesTheObjectNamedLuaManagerAndKeepsItAcrossLoads) {
  engine::GameObject* existing = engine::GameObject::Create("LuaManager");
  LuaManager* lua = LuaManager::Instance();
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(lua->GetGameObject(), existing);
  LoadEntryScene();  // loads scene 0, then scene 1 after the next frame
  Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Main");
  EXPECT_EQ(LuaManager::Instance(), lua);
}

TEST_F(LuaManagerTest, PauseAndResumeGoToTheScriptsAtOnceFocusOnlyOnceTheEntryModuleRan) {
  LuaManager* lua = LuaManager::Instance();
  LuaEnv* env = lua->CreateLuaEnv();
  env->DoString(R"(
    calls = {}
    function GameStart:OnApplicationPause() calls[#calls + 1] = 'pause' end
    function GameStart:OnApplicationResume() calls[#calls + 1] = 'resume' end
    function GameStart:OnApplicationFocusIn() calls[#calls + 1] = 'in' end
    function GameStart:OnApplicationFocusOut() calls[#calls + 1] = 'out' end
  )");
  PauseResumeBlurFocus();
  EXPECT_EQ(Calls(*env), "pause,resume");

  WriteLua(Packaged(), "GameStart.lua", "calls[#calls + 1] = 'entry'");
  lua->Init(&AddTheHostLoader);
  EXPECT_TRUE(lua->ScriptsLoaded());
  EXPECT_FALSE(LuaManager::EntryModuleFailed());
  PauseResumeBlurFocus();
  EXPECT_EQ(Calls(*env), "pause,resume,entry,pause,resume,out,in");
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(LuaManagerTest, AnEntryModuleThatRaisesIsLoggedOnceAndTheLaterCallsAreStillTried) {
  WriteLua(Packaged(), "GameStart.lua", "local ready = false\nerror('entry failed')\n");
  GamePlayState::CallBack();  // what the play state runs once the atlases are handled
  LuaManager* lua = LuaManager::Instance();
  ASSERT_NE(lua->LuaEnv(), nullptr);
  EXPECT_TRUE(lua->ScriptsLoaded());
  EXPECT_TRUE(LuaManager::EntryModuleFailed());  // the app ends such a run with status 1
  auto errors = log_.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Lua exception : ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("GameStart.lua:2: entry failed"), std::string::npos) << errors[0];

  // GameStart (the entry class's table) has none of the four functions: each call fails and logs.
  PauseResumeBlurFocus();
  errors = log_.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 5u);
  const char* methods[] = {"OnApplicationPause", "OnApplicationResume", "OnApplicationFocusOut", "OnApplicationFocusIn"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(errors[i + 1].rfind("Lua exception : ", 0), 0u) << errors[i + 1];
    EXPECT_NE(errors[i + 1].find(methods[i]), std::string::npos) << errors[i + 1];
  }
  Frames(3);  // the host carries on
  EXPECT_EQ(log_.Count(LogLevel::Error), 5u);
}

TEST_F(LuaManagerTest, AFailedChunkIsLoggedWithItsMessageAndStackTrace) {
  LuaManager* lua = LuaManager::Instance();
  lua->CreateLuaEnv();
  const char* chunks[] = {
      "local function inner() error('boom') end\ninner()",  // a runtime error with a traceback
      "this is not Lua",                                     // a syntax error
      "GameStart:OnApplicationPause()",                      // a missing script function
  };
  for (const char* chunk : chunks) {
    log_.Clear();
    lua->SafeDoString(chunk);
    std::string expected;
    try {
      LuaEnv().DoString(chunk, "chunk");
      ADD_FAILURE() << "no error from " << chunk;
    } catch (const LuaException& e) {
      expected = "Lua exception : " + e.Message() + "\n " + e.StackTrace();
    }
    EXPECT_EQ(log_.Messages(LogLevel::Error), std::vector<std::string>{expected}) << chunk;
  }
  log_.Clear();
  lua->SafeDoString("local function inner() error('boom') end\ninner()");
  std::string text = log_.Messages(LogLevel::Error).at(0);
  EXPECT_EQ(text.rfind("Lua exception : [string \"chunk\"]:1: boom\n stack traceback:", 0), 0u) << text;
  EXPECT_NE(text.find("inner"), std::string::npos) << text;
}

TEST_F(LuaManagerTest, TheFrameStepTicksEveryFrameAndCollectsFullyOnEveryHundredthFrame) {
  LuaManager* lua = LuaManager::Instance();
  LuaEnv* env = lua->CreateLuaEnv();
  // The runtime's own collector is stopped, so only the host's full collections finalise.
  env->DoString(R"(
    collectgarbage('stop')
    finalised = 0
    function litter() setmetatable({}, {__gc = function() finalised = finalised + 1 end}) end
    litter()
  )");
  auto finalised = [&] { return env->DoString("return finalised")[0].AsInt(); };

  // The tick: a script table dropped off the main thread is released on the next frame.
  {
    engine::lua::LuaTable held = env->NewTable();
    std::thread([t = std::move(held)]() mutable { t = {}; }).join();
  }
  EXPECT_EQ(env->PendingReleases(), 1u);
  Frame();
  EXPECT_EQ(env->PendingReleases(), 0u);

  while (engine::Time::FrameCount() < 99) {
    Frame();
    ASSERT_EQ(finalised(), 0) << "frame " << engine::Time::FrameCount();
  }
  Frame();  // frame 100
  EXPECT_EQ(finalised(), 1);
  env->DoString("litter()");
  while (engine::Time::FrameCount() < 199) {
    Frame();
    ASSERT_EQ(finalised(), 1) << "frame " << engine::Time::FrameCount();
  }
  Frame();  // frame 200
  EXPECT_EQ(finalised(), 2);
}

TEST_F(LuaManagerTest, DestroyingTheComponentDropsItsEnvironment) {
  LuaManager* lua = LuaManager::Instance();
  engine::lua::LuaTable kept = lua->CreateLuaEnv()->NewTable();
  ASSERT_TRUE(kept.Valid());
  engine::Destroy(lua->GetGameObject());
  Frame();
  EXPECT_FALSE(kept.Valid());  // the environment is gone; what a script handed out reads as closed
  LuaManager* fresh = LuaManager::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->LuaEnv(), nullptr);
  fresh->Init(&AddTheHostLoader);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "InitLuaEnv null!!!"));
}

// At quit the environment closes with the component, and its finalizers run then: what one of
// them makes is destroyed with the rest, and nothing is left when the engine goes.
TEST_F(LuaManagerTest, WhatAFinalizerMakesAsTheEnvironmentClosesAtQuitIsDestroyedToo) {
  LuaManager* lua = LuaManager::Instance();
  lua->CreateLuaEnv()->DoString(
      "KEEP = setmetatable({}, {__gc = function() GameObject('made_at_close') end})");
  engine_->Shutdown();
  EXPECT_EQ(engine::GameObject::Find("made_at_close"), nullptr);
  EXPECT_EQ(engine_->ObjectCount(), 0u);
}

}  // namespace

namespace {

// A script table as the player manager: its first result as text, numbers written as Lua writes
// them, none for other values; a missing function and a raised error fail the call.
TEST_F(LuaManagerTest, AScriptTableServesAsThePlayerManager) {
  LuaEnv env;
  struct Case {
    const char* body;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"return 'p_' .. self.id", "p_7"},
      {"return 42", "42"},
      {"return 2.5", "2.5"},
      {"return 3.0", "3.0"},
      {"return ''", ""},
      {"return nil", std::nullopt},
      {"", std::nullopt},
      {"return {}", std::nullopt},
      {"return true", std::nullopt},
  };
  for (const Case& c : cases) {
    env.DoString(std::string("pm = { id = 7 } function pm:GetLocalPrefsPre() ") + c.body + " end");
    ScriptPlayerManager manager(env.Globals().GetTable("pm"));
    EXPECT_EQ(manager.GetLocalPrefsPre(), c.expected) << c.body;
  }
  env.DoString("pm = {}");
  try {
    ScriptPlayerManager(env.Globals().GetTable("pm")).GetLocalPrefsPre();
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "no such function GetLocalPrefsPre");
  }
  env.DoString("pm = { GetLocalPrefsPre = function() error('no player yet') end }");
  try {
    ScriptPlayerManager(env.Globals().GetTable("pm")).GetLocalPrefsPre();
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_NE(e.Message().find("no player yet"), std::string::npos) << e.Message();
  }
}

}  // namespace
