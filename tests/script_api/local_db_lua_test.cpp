// The scripts' view of the local database, through the object bridge: class tables under
// Vantor.LocalDb, script functions as callbacks, byte arrays as strings, script tables from
// LuaQuery, and a script callback that raises an error.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/lua/lua_env.h"
#include "foundation/async_thread_task.h"
#include "host/game_start.h"
#include "host/lua_manager.h"
#include "script_api/kd_database.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::LogLevel;
using engine::Value;

// Runs Lua chunks against the database classes and checks from C++ what they did. Each chunk
// leaves its results in the global table `report`, which Eval and Calls read back, so callbacks
// that arrive in a later frame can still be checked. kSetup has to run first where kRead or kRaise
// is used: it stores the two task components in GameStart and makes the global `mgr` and `report`
// those chunks rely on. Calls into `mgr` only start work; Frame() waits for the worker and then
// hands the results to the script callbacks.
constexpr const char* kSetup = R"(
local Db = Vantor.LocalDb
local tasks = GameObject("Tasks")
GameStart.m_AsyncThreadTask = tasks:AddComponent(AsyncThreadTask)
GameStart.m_MainThreadTask = tasks:AddComponent(MainThreadTask)

report = {calls = {}}
local function note(text) table.insert(report.calls, text) end

mgr = Db.LocalDbMgr()
report.defaults = mgr.dbId .. "/" .. mgr.m_ErrorOccurMaxCnt
mgr:SetDBRoot(root)
mgr.dbPath = root
report.created = mgr:CreateDB(5)
report.tables = mgr:EnsureTable("save") and mgr:EnsureTable("empty")
report.opened = mgr:OpenDB()
mgr.localDbSuccessCB = function(id, code, msg) note("success " .. id) end
mgr.localDbExceptionCB = function(id, code, msg) note("exception " .. id .. " " .. code) end

local tx = mgr:CreatePureTransaction()
tx:Replace("save", Db.DBKDItem("gold", "100"))
tx:Insert("save", Db.DBKDItem("bin", "\0\1\2"), 8)
local item = Db.DBKDItem()
item.key = "level"
item.data = "3"
tx:Replace("save", item)
report.id = mgr:DoTransaction(tx, function(id, code, msg) note("commit " .. id .. " " .. code .. " '" .. msg .. "'") end)
report.next = Db.LocalDbTransaction.transactionHandleID - report.id
report.dup = Db.DBErrorCode.DUPLICATE

local queued = Db.TransactionItem(tx, nil)
report.item = queued.boxTransaction:TransactionID() == report.id and queued.commitCB == nil
)";

// The queries only start here, so the fields of `report` are filled in the next frame.
// `report.none` becomes true only when the callback ran and got nil; a callback that never ran
// would leave it nil.
constexpr const char* kRead = R"(
mgr:LuaQuery("save", function(t) report.save = t end)
mgr:LuaQuery("empty", function(t) report.empty = t end)
mgr:QueryKey("save", "bin", function(i) report.bin = i.data end)
mgr:QueryKey("save", "none", function(i) report.none = (i == nil) end)
mgr:Query("save", function(list)
  local keys = {}
  for _, i in ipairs(list) do keys[#keys + 1] = i.key end
  report.keys = table.concat(keys, ",")
end)
)";

// Both transactions are queued by one chunk, so "b" is already waiting behind "a" when the
// callback of "a" raises its error.
constexpr const char* kRaise = R"(
local Db = Vantor.LocalDb
local function tx(key)
  local t = mgr:CreatePureTransaction()
  t:Replace("save", Db.DBKDItem(key, "x"))
  return t
end
mgr:DoTransaction(tx("a"), function() error("the script broke") end)
mgr:DoTransaction(tx("b"), function(id) table.insert(report.calls, "after " .. id) end)
)";

class LocalDbLuaTest : public testing_support::EngineTest {
 protected:
  // `root` lies under the persistent data folder because SetDBRoot refuses a script any folder
  // outside it. It has to be set before kSetup runs, which reads it as a global.
  LocalDbLuaTest() {
    wait_for_background_work_ = true;
    env_ = LuaManager::Instance()->CreateLuaEnv();
    env_->Globals().Set("root", Value((dir_.Path() / "persistent" / "db").string()));
  }
  // The worker is stopped before the handles are cleared, while the base fixture still exists. The
  // handles are static and would otherwise carry over into the next test.
  ~LocalDbLuaTest() override {
    if (AsyncThreadTask* w = GameStart::m_AsyncThreadTask.Get()) w->WaitThreadStop();
    GameStart::m_AsyncThreadTask = nullptr;
    GameStart::m_MainThreadTask = nullptr;
  }
  // Takes one Lua expression, not a statement, since "return " is put in front. Only the first
  // value is kept.
  Value Eval(const std::string& expr) { return env_->DoString("return " + expr).at(0); }
  std::string Calls() { return Eval("table.concat(report.calls, '; ')").AsString(); }

  engine::lua::LuaEnv* env_ = nullptr;
};

TEST_F(LocalDbLuaTest, ScriptsWriteAndReadThroughTheBridge) {
  env_->DoString(kSetup, "setup");
  EXPECT_EQ(Eval("report.defaults").AsString(), "1/3");
  EXPECT_TRUE(Eval("report.created and report.tables and report.opened").AsBool());
  // Reading the counter uses up an id: a transaction with id n is followed by a read of n + 1, so
  // the difference is 1 whatever ids earlier tests used.
  EXPECT_EQ(Eval("report.next").AsInt(), 1);
  EXPECT_EQ(Eval("report.dup").AsInt(), 11);
  EXPECT_TRUE(Eval("report.item").AsBool());
  int id = static_cast<int>(Eval("report.id").AsInt());
  Frame();
  EXPECT_EQ(Calls(), "success " + std::to_string(id) + "; commit " + std::to_string(id) + " 0 ''");

  env_->DoString(kRead, "read");
  Frame();
  EXPECT_EQ(Eval("report.save.gold").AsString(), "100");
  // The length is given because the bytes start with a zero, where a plain C string would end. In
  // kSetup the raw literal leaves the escapes for Lua to turn into the same three bytes.
  EXPECT_EQ(Eval("report.save.bin").AsString(), std::string("\0\1\2", 3));
  EXPECT_EQ(Eval("report.save.level").AsString(), "3");
  // next() gives nil only for an empty table, so the expression yields "table" for that case
  // alone; a nil result would raise an error instead.
  EXPECT_EQ(Eval("next(report.empty) == nil and type(report.empty)").AsString(), "table");
  EXPECT_EQ(Eval("report.bin").AsString(), std::string("\0\1\2", 3));
  EXPECT_TRUE(Eval("report.none").AsBool());
  // This is the order in which the setup transaction wrote the records; sorted by key, "bin" would
  // come first.
  EXPECT_EQ(Eval("report.keys").AsString(), "gold,bin,level");
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(LocalDbLuaTest, ACallbackThatRaisesAnErrorPausesTheQueueUntilRestarted) {
  env_->DoString(kSetup, "setup");
  Frame();
  // Drops the two notes of the setup commit, handed over in the frame before, so the counts below
  // cover only "a" and "b".
  env_->DoString("report.calls = {}");
  env_->DoString(kRaise, "raise");
  Frames(3);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "the script broke"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "The transaction queue waits until RestartConsumeTransaction is called"));
  EXPECT_EQ(Eval("#report.calls").AsInt(), 1);  // the success callback of "a", then the error

  env_->DoString("mgr:RestartConsumeTransaction()");
  Frame();
  // One note from "a" plus the success and commit notes of "b". A second run of "a" would add
  // another success note.
  EXPECT_EQ(Eval("#report.calls").AsInt(), 3);
  EXPECT_EQ(Eval("report.calls[3]:sub(1, 6)").AsString(), "after ");
  env_->DoString(R"(mgr:LuaQuery("save", function(t) report.after = (t.a or "") .. (t.b or "") end))");
  Frame();
  EXPECT_EQ(Eval("report.after").AsString(), "xx");  // nothing that was reported committed is lost
}

// `held` is the last script reference to the manager once the `do` block ends. The success
// callback clears it and collects garbage while the manager is still calling, yet the commit
// callback has to follow.
TEST_F(LocalDbLuaTest, AScriptMayLetGoOfTheManagerInsideItsCallback) {
  env_->DoString(R"(
    local Db = Vantor.LocalDb
    local tasks = GameObject("Tasks")
    GameStart.m_AsyncThreadTask = tasks:AddComponent(AsyncThreadTask)
    GameStart.m_MainThreadTask = tasks:AddComponent(MainThreadTask)
    report = {}
    do
      local m = Db.LocalDbMgr()
      m:SetDBRoot(root)
      m:CreateDB(6)
      m:EnsureTable("t")
      m:OpenDB()
      local tx = m:CreatePureTransaction()
      tx:Replace("t", Db.DBKDItem("k", "v"))
      m.localDbSuccessCB = function()
        held = nil
        collectgarbage()
        collectgarbage()
        report.success = true
      end
      m:DoTransaction(tx, function() report.commit = true end)
      held = m
    end
  )");
  Frames(2);
  EXPECT_TRUE(Eval("report.success and report.commit").AsBool());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(LocalDbLuaTest, MisuseRaisesALuaError) {
  env_->DoString(kSetup, "setup");
  for (const char* chunk : {"mgr:DoTransaction(nil, nil)", "mgr:CreatePureTransaction():Replace('save', nil)",
                            "mgr:Query('save', nil)"}) {
    SCOPED_TRACE(chunk);
    EXPECT_THROW(env_->DoString(chunk), engine::lua::LuaException);
  }
}

// The database's files stay inside the persistent data folder: a root or a dbPath that leaves
// it is refused with a Lua error and changes nothing; one inside it (however it is spelled) is
// taken. Native callers keep any folder.
TEST_F(LocalDbLuaTest, TheDatabaseFolderAScriptNamesStaysInThePersistentDataFolder) {
  env_->DoString(kSetup, "setup");
  const std::string persistent = (dir_.Path() / "persistent").string();
  const std::string outside = (dir_.Path() / "outside").string();
  env_->Globals().Set("outside", Value(outside));
  env_->Globals().Set("persistent", Value(persistent));
  // The root is static in KdDatabase, so it can be read without the manager. kSetup gave `dbPath`
  // the same folder, which lets this one value check both after the refusals.
  const std::string root_before = Vantor::LocalDb::KdDatabase::Root();
  for (const char* chunk : {"mgr:SetDBRoot(outside)", "mgr:SetDBRoot('/tmp')", "mgr:SetDBRoot(persistent .. '/../outside')",
                            "mgr:SetDBRoot('DB')", "mgr.dbPath = outside", "mgr.dbPath = persistent .. '/DB/../..'",
                            "mgr.dbPath = ''"}) {
    SCOPED_TRACE(chunk);
    try {
      env_->DoString(chunk);
      // Records a failure without leaving the loop, so the remaining chunks are still tried.
      ADD_FAILURE() << "not refused";
    } catch (const engine::lua::LuaException& e) {
      EXPECT_NE(e.Message().find("stay inside the persistent data folder"), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(Vantor::LocalDb::KdDatabase::Root(), root_before);
  EXPECT_EQ(Eval("mgr.dbPath").AsString(), root_before);

  // Both spellings come to persistent/DB2: "/x/.." cancels out, although no folder "x" was made.
  env_->DoString("mgr:SetDBRoot(persistent .. '/x/../DB2'); mgr.dbPath = persistent .. '/DB2'");
  EXPECT_TRUE(Eval("mgr:CreateDB(7) and mgr:OpenDB()").AsBool());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.Path() / "persistent" / "DB2" / "db7.box"));
  env_->DoString("mgr:DeleteDB()");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "persistent" / "DB2" / "db7.box"));
  EXPECT_FALSE(std::filesystem::exists(outside));
  // An empty root is accepted, unlike the empty `dbPath` above; it means that no root is set.
  env_->DoString("mgr:SetDBRoot('')");
  EXPECT_EQ(Vantor::LocalDb::KdDatabase::Root(), "");
}

}  // namespace
