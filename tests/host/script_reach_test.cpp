// What the scripts reach: the entry module, started by the host as in the app, sets up the
// worker thread and the main-thread queue, stores them in GameStart's two static fields and uses
// the services of the layers below through their script-facing members.

#include "engine/core/player_prefs.h"
#include "engine/lua/lua_env.h"
#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_start.h"
#include "host/lua_manager.h"
#include "tests/host/host_fixture.h"

namespace {

using engine::LogLevel;
using engine::Value;
using host_test::HostTest;

// Each finding goes into the global table `report` instead of being asserted in Lua, so the C++
// test can name the check that failed. It has to be a global: Report() reads it from later chunks,
// which cannot see this chunk's locals. The four functions above its assignment look `report` up
// only when they are called, so they may come first.
constexpr const char* kEntryModule = R"(
-- The entry class's table receives the four functions (replacing it would hide GameStart.Instance
-- and the two task fields from every script).
function GameStart:OnApplicationPause() report.paused = (report.paused or 0) + 1 end
function GameStart:OnApplicationResume() report.resumed = (report.resumed or 0) + 1 end
function GameStart:OnApplicationFocusIn() end
function GameStart:OnApplicationFocusOut() end

report = {}

-- The worker thread and the main-thread queue, on an object of the script's own.
local tasks = GameObject("Tasks")
GameObject.DontDestroyOnLoad(tasks)
local worker = tasks:AddComponent(AsyncThreadTask)
local queue = tasks:AddComponent(MainThreadTask)
GameStart.m_AsyncThreadTask = worker
GameStart.m_MainThreadTask = queue
report.stored = GameStart.m_AsyncThreadTask == worker and GameStart.m_MainThreadTask == queue
report.found = tasks:GetComponent(MainThreadTask) == queue and tasks:GetComponent("AsyncThreadTask") == worker
queue:RunOnMainThread(function() report.queued = true end)

-- The singletons and the timer service.
report.entry = GameStart.Instance.gameObject.name
TimerManager.Instance:StartTimer(0.25, function() report.timer = true end)
report.resources = ResourceManager.Instance ~= nil and ResourceManager.useBundleMode
report.sprite = SpriteManager.Instance:GetSpriteByName("card1") ~= nil
report.remote = RemoteConfigInfo.Instance:GetOnlineWinReward()
report.ads = not ADTest.Instance.haveRewardAd and not ADTest.Instance:AdCanShow()

-- The static helpers.
report.md5 = Utils.GetStringMD5("hello")
report.mode = GlobalGameSet.defaultMode .. "/" .. tostring(GlobalGameSet.GetPackageMode())
GlobalGameSet.SetPackageMode(GlobalGameSet.debugMode)
report.key = LocalPrefs.AppUUIDKey .. "/" .. LocalPrefs.GetUniqueKey("same key")
local path = PathManager.GetLuaFilePath("GameStart.lua")
report.path = path
report.self = LoadFileUtils.LoadProtoOrLua(path):find("report = {}", 1, true) ~= nil
)";

// Starts the host on kEntryModule and reads back what the script recorded. env_ is borrowed from
// the LuaManager, which owns the environment, so it is usable only after StartApp() and while that
// component lives.
class ScriptReachTest : public HostTest {
 protected:
  // The atlases and the script are written before the entry scene loads, because the start-up
  // reads both. The environment is handed over through env_, since ASSERT_TRUE can only be used in
  // a function that returns void.
  void StartApp() {
    MakeAtlases({"card", "head", "item"});
    WriteLua(Packaged(), "GameStart.lua", kEntryModule);
    LoadEntryScene();
    // The entry module runs some frames after the scene load, so the wait is for ScriptsLoaded()
    // and not for a fixed number of frames.
    ASSERT_TRUE(FramesUntil([] {
      LuaManager* lua = LuaManager::Instance();
      return lua && lua->ScriptsLoaded();
    }));
    env_ = LuaManager::Instance()->LuaEnv();
  }
  // Report("md5") runs the chunk `return report.md5`. A field the script never set still gives one
  // result, nil, so at(0) finds a value and the expectation on it fails.
  Value Report(const char* field) { return env_->DoString(std::string("return report.") + field).at(0); }
  engine::lua::LuaEnv* env_ = nullptr;
};

TEST_F(ScriptReachTest, TheEntryModuleSetsUpTheTasksAndReachesTheServices) {
  StartApp();
  // ScriptsLoaded() also turns true when the entry module raises, so the empty error log is what
  // shows that the script reached its last line. front() is evaluated only when the expectation
  // fails, and then the list has an entry.
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u) << log_.Messages(LogLevel::Error).front();

  engine::GameObject* tasks = engine::GameObject::Find("Tasks");
  ASSERT_NE(tasks, nullptr);
  // The fields are tested before Get() is called on them; then the C++ lookup on the same object
  // must give the very components that the script stored, not merely ones of the same class.
  ASSERT_TRUE(GameStart::m_AsyncThreadTask);
  ASSERT_TRUE(GameStart::m_MainThreadTask);
  EXPECT_EQ(GameStart::m_AsyncThreadTask.Get(), tasks->GetComponent<AsyncThreadTask>());
  EXPECT_EQ(GameStart::m_MainThreadTask.Get(), tasks->GetComponent<MainThreadTask>());
  EXPECT_TRUE(Report("stored").AsBool());
  EXPECT_TRUE(Report("found").AsBool());

  EXPECT_EQ(Report("entry").AsString(), "GameStart");
  EXPECT_TRUE(Report("resources").AsBool());
  EXPECT_TRUE(Report("sprite").AsBool());
  EXPECT_EQ(Report("remote").AsInt(), 100);  // the fallback off a mobile platform
  EXPECT_TRUE(Report("ads").AsBool());
  EXPECT_EQ(Report("md5").AsString(), "5d41402abc4b2a76b9719d911017c592");
  // The script records the mode before it calls SetPackageMode, so this is still the default,
  // "Release", with GetPackageMode() false. The next line checks what that later call left in the
  // preferences.
  EXPECT_EQ(Report("mode").AsString(), "Release/false");
  EXPECT_EQ(engine::PlayerPrefs::GetString("PackageMode"), "Debug");
  EXPECT_EQ(Report("key").AsString(), "APPLICATION_UNIQUE_ID/same key");
  EXPECT_EQ(Report("path").AsString(), (Packaged() / "Lua" / "GameStart.lua").string());
  EXPECT_TRUE(Report("self").AsBool());

  // The queue runs its action on the next frame, the timer after its time.
  Frames(20);
  // Both callbacks run after the entry module has returned, so they also show that the queue and
  // the timer service keep a script function usable beyond the chunk that created it. The frames
  // above must cover the timer's 0.25 seconds.
  EXPECT_TRUE(Report("queued").AsBool());
  EXPECT_TRUE(Report("timer").AsBool());

  // The functions the entry module put in the class table receive the host's calls.
  engine_->SetPaused(true);
  engine_->SetPaused(false);
  // The script counts the calls instead of setting a flag, so a pause passed on twice would read 2
  // and fail here.
  EXPECT_EQ(Report("paused").AsInt(), 1);
  EXPECT_EQ(Report("resumed").AsInt(), 1);

  // A component the scripts stored reads as empty once it is destroyed.
  engine::Destroy(tasks);
  // The destruction is given a frame to take effect before the two fields are read, one from C++
  // and the other from Lua, where a destroyed component must compare equal to nil.
  Frame();
  EXPECT_FALSE(GameStart::m_AsyncThreadTask);
  EXPECT_TRUE(env_->DoString("return GameStart.m_MainThreadTask == nil").at(0).AsBool());
}

// Runs in an environment of its own, without the LuaManager or an entry module, so the classes
// must be reachable from a plain LuaEnv as well.
TEST_F(HostTest, ScriptsMakeGameObjectsAndAddAndFindComponentsByClass) {
  engine::lua::LuaEnv env;
  auto r = env.DoString(R"(
    local plain = GameObject()
    local named = GameObject.New("Named")
    local c = named:AddComponent(MainThreadTask)
    return plain.name, named.name, GameObject.Find("Named") == named, c.gameObject == named,
           named:GetComponent(AsyncThreadTask) == nil, named:GetComponent(Transform) == named.transform
  )");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].AsString(), "New Game Object");
  EXPECT_EQ(r[1].AsString(), "Named");
  // Results 2 to 5 are the comparisons made in the script; the index in the message tells which of
  // them was false.
  for (std::size_t i = 2; i < r.size(); ++i) EXPECT_TRUE(r[i].AsBool()) << i;
  // The scene owns what a script made: it stays when the script lets go of it.
  env.DoString("collectgarbage()");
  // The script's locals went out of scope with its chunk, so the collection above may take their
  // Lua values. Finding the object and its component from C++ shows that neither depended on them.
  engine::GameObject* named = engine::GameObject::Find("Named");
  ASSERT_NE(named, nullptr);
  EXPECT_NE(named->GetComponent<MainThreadTask>(), nullptr);

  // Misuse raises; a class that cannot be added gives nil and says why.
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"GameObject('x'):AddComponent(nil)", "GameObject:AddComponent needs a class"},
      {"GameObject('x'):GetComponent(nil)", "GameObject:GetComponent needs a class"},
      {"GameObject('x'):AddComponent('NoSuchClass')", "'NoSuchClass' is not a registered class"},
  };
  for (const Case& c : cases) {
    try {
      env.DoString(c.code);
      ADD_FAILURE() << "no error from " << c.code;
    } catch (const engine::lua::LuaException& e) {
      // Only a part of the message is compared, so a chunk name and line number in front of the
      // text do not matter.
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
  }
  // Utils is a registered class but not a component. That gives nil and a logged error, whereas an
  // unregistered name, as in the last case above, raises.
  EXPECT_TRUE(env.DoString("return GameObject('y'):AddComponent(Utils) == nil").at(0).AsBool());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Cannot add a Utils"));
}

}  // namespace
