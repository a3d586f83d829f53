// Script functions and tables held by native code: callbacks with identity, release on the main
// thread, holders outliving their environment, tables passed as tables and presented as an
// interface.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/callback.h"
#include "engine/reflect/type_registry.h"
#include "tests/engine/lua/lua_fixture.h"

namespace refs_test {

class Emitter : public engine::Object {
 public:
  engine::Event<int> changed;
  static inline engine::Callback<int(int)> kept;
  static inline engine::lua::LuaTable kept_table;
  static inline std::vector<std::pair<std::string, engine::Callback<int(int)>>> named;
};

// Counts the live instances, to see that a value handed to Lua is not lost on a failure.
class Tracked : public engine::Object {
 public:
  Tracked() { ++live; }
  ~Tracked() override { --live; }
  static inline int live = 0;
};

// A list too large for a small Lua memory budget: an owned object, then `n` distinct strings.
inline engine::Value BigList(int n) {
  engine::Value::List list;
  list.push_back(engine::Value::Owning(std::make_shared<Tracked>()));
  for (int i = 0; i < n; ++i) list.push_back(engine::Value("entry " + std::to_string(i) + std::string(40, '.')));
  return engine::Value(std::move(list));
}

// A small interface that a script table can implement.
class IGreeter {
 public:
  virtual ~IGreeter() = default;
  virtual std::string Greet(const std::string& who) = 0;
};

class ScriptGreeter final : public IGreeter {
 public:
  explicit ScriptGreeter(engine::lua::LuaTable table) : table_(std::move(table)) {}
  std::string Greet(const std::string& who) override {
    std::vector<engine::Value> args{engine::Value(who)};
    std::vector<engine::Value> results = table_.Call("Greet", args);
    if (results.empty() || results[0].GetKind() != engine::Value::Kind::String) return {};
    return results[0].AsString();
  }

 private:
  engine::lua::LuaTable table_;
};

}  // namespace refs_test

using namespace refs_test;
using engine::Callback;
using engine::Value;
using engine::ValueTraits;
using engine::lua::LuaException;
using engine::lua::LuaTable;

ENGINE_REGISTER_CLASS(Emitter, "RefsTest.Emitter") {
  c.Constructor<>();
  c.Method("AddListener", [](Emitter& e, Callback<void(int)> cb) { e.changed.Add(cb); });
  c.Method("RemoveListener", [](Emitter& e, Callback<void(int)> cb) { return e.changed.Remove(cb); });
  c.Method("Fire", [](Emitter& e, int v) { e.changed.Invoke(v); });
  c.Method("Count", [](Emitter& e) { return static_cast<int>(e.changed.Count()); });
  c.StaticMethod("Keep", [](Callback<int(int)> cb) { Emitter::kept = cb; });
  c.StaticMethod("Doubler", [] { return Callback<int(int)>([](int x) { return 2 * x; }); });
  c.StaticMethod("Apply", [](Callback<int(int)> cb, int v) { return cb(v); });
  c.StaticMethod("KeepTable", [](LuaTable t) { Emitter::kept_table = t; });
  c.StaticMethod("KeptTable", [] { return Emitter::kept_table; });
  c.StaticMethod("KeepNamed", [](std::string name, Callback<int(int)> cb) { Emitter::named.emplace_back(name, cb); });
  c.StaticMethod("BigList", [](int n) { return BigList(n); });
  c.StaticMethod("Text", [](int n) { return std::string(static_cast<std::size_t>(n), 'x'); });
  c.StaticMethod("Refuse", [](int) -> int { throw std::runtime_error("refused"); });
  // Hands BigList(n) to the script as a callback's argument, a table method's argument or a
  // table field; gives "passed" or the message of the error native code caught.
  c.StaticMethod("PassBig", [](std::string how, Callback<void(Value)> cb, LuaTable t, int n) -> std::string {
    try {
      if (how == "callback") cb(BigList(n));
      if (how == "method") {
        std::vector<Value> args{BigList(n)};
        t.Call("Take", args);
      }
      if (how == "field") t.Set("taken", BigList(n));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "passed";
  });
}

namespace {

class RefsTest : public testing_support::LuaTest {
 protected:
  ~RefsTest() override {
    Emitter::kept = nullptr;
    Emitter::kept_table = LuaTable();
    Emitter::named.clear();
  }
  template <class Sig>
  Callback<Sig> CallbackOf(std::string_view code) {
    return ValueTraits<Callback<Sig>>::From(Eval(code));
  }
  bool Collected(std::string_view name) {
    env_->FullGc();
    return Eval("return probe." + std::string(name) + " == nil").AsBool();
  }
};

TEST_F(RefsTest, ScriptFunctionsAsCallbacksKeepTheirIdentity) {
  auto r = Run(R"(
    local e = RefsTest.Emitter()
    local seen = {}
    local f = function(v) seen[#seen + 1] = v end
    e:AddListener(f)
    e:AddListener(f)
    local removed = e:RemoveListener(f)
    local other = e:RemoveListener(function() end)
    e:Fire(4)
    return removed, other, e:Count(), #seen, seen[1]
  )");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(r[0].AsBool());
  EXPECT_FALSE(r[1].AsBool());
  EXPECT_EQ(r[2].AsInt(), 1);
  EXPECT_EQ(r[3].AsInt(), 1);
  EXPECT_EQ(r[4].AsInt(), 4);

  // The same script function passed twice gives equal callbacks; another function does not.
  auto a = CallbackOf<int(int)>("fn = function(x) return x + 1 end return fn");
  auto b = CallbackOf<int(int)>("return fn");
  auto c = CallbackOf<int(int)>("return function(x) return x + 1 end");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a(1), 2);
  engine::Event<int> event;
  event += CallbackOf<void(int)>("return fn");
  event -= CallbackOf<void(int)>("return fn");
  EXPECT_TRUE(event.Empty());

  // A native callback handed to a script is callable there and comes back as itself.
  EXPECT_EQ(Eval("return RefsTest.Emitter.Doubler()(5)").AsInt(), 10);
  EXPECT_EQ(Eval("return RefsTest.Emitter.Apply(RefsTest.Emitter.Doubler(), 4)").AsInt(), 8);
}

TEST_F(RefsTest, ScriptErrorsInCallbacksReachTheCaller) {
  auto failing = CallbackOf<int(int)>("return function(x) error('listener failed') end");
  try {
    failing(1);
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "[string \"chunk\"]:1: listener failed");
    EXPECT_NE(e.StackTrace().find("stack traceback:"), std::string::npos);
  }
  // Fired by native code that a script called, the error goes back to that script.
  auto r = Run(R"(
    local e = RefsTest.Emitter()
    e:AddListener(function(v) error('bad value ' .. v) end)
    local ok, msg = pcall(e.Fire, e, 7)
    return ok, msg
  )");
  EXPECT_FALSE(r[0].AsBool());
  EXPECT_EQ(r[1].AsString(), "[string \"chunk\"]:3: bad value 7");
}

// A callback that returns nothing never has its script's result converted: returning a class
// table (which refers to itself) or a chained call's result is no error, and it runs once.
TEST_F(RefsTest, ResultsOfCallbacksThatReturnNothingAreNotConverted) {
  auto cb = CallbackOf<void(int)>(R"(
    Loader = {}
    Loader.__index = Loader
    calls = 0
    return function(x) calls = calls + 1 return Loader end
  )");
  EXPECT_NO_THROW(cb(1));
  EXPECT_EQ(Eval("return calls").AsInt(), 1);
  // Where the callback's type has a result, a table that contains itself is a clear error.
  auto wants = CallbackOf<int(int)>("return function(x) local t = {} t.me = t return t end");
  try {
    wants(1);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("contains itself"), std::string::npos) << e.what();
  }
}

// Shared tables are converted once each: 24 levels of {t, t} are 24 tables, not 2^24 values.
TEST_F(RefsTest, SharedTablesAreConvertedOnce) {
  Value v = Eval("local t = {} for i = 1, 24 do t = {t, t} end return t");
  int depth = 0;
  for (const Value* at = &v; at->GetKind() == Value::Kind::List && !at->AsList().empty(); at = &at->AsList()[0]) ++depth;
  EXPECT_EQ(depth, 24);
  EXPECT_EQ(v.AsList().size(), 2u);
  EXPECT_THROW(Eval("local t = {} t[1] = {t} return t"), std::exception);  // a cycle through another table
}

TEST_F(RefsTest, CallbacksFireFromInsideCoroutines) {
  auto r = Run(R"(
    local e = RefsTest.Emitter()
    local got = {}
    e:AddListener(function(v) got[#got + 1] = v end)
    local co = coroutine.wrap(function()
      e:Fire(1)
      coroutine.yield()
      e:Fire(2)
    end)
    co()
    co()
    -- A listener that yields cannot cross the native call; it fails cleanly.
    local bad = RefsTest.Emitter()
    bad:AddListener(function() coroutine.yield() end)
    local ok, msg = coroutine.resume(coroutine.create(function() bad:Fire(3) end))
    return #got, got[1], got[2], ok, msg
  )");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].AsInt(), 2);
  EXPECT_EQ(r[1].AsInt(), 1);
  EXPECT_EQ(r[2].AsInt(), 2);
  EXPECT_FALSE(r[3].AsBool());
  EXPECT_NE(r[4].AsString().find("yield"), std::string::npos) << r[4].AsString();
}

TEST_F(RefsTest, ScriptFunctionsRunOnTheMainThreadOnly) {
  Run("calls = 0 RefsTest.Emitter.Keep(function(x) calls = calls + 1 return x end)");
  std::string message;
  std::thread([&] {
    try {
      Emitter::kept(1);
    } catch (const LuaException& e) {
      message = e.what();
    }
  }).join();
  EXPECT_NE(message.find("off the main thread"), std::string::npos) << message;
  EXPECT_EQ(Eval("return calls").AsInt(), 0);
  EXPECT_EQ(Emitter::kept(3), 3);
  EXPECT_EQ(Eval("return calls").AsInt(), 1);
}

TEST_F(RefsTest, AHolderDroppedOnAnotherThreadIsReleasedByTheNextTick) {
  Run(R"(
    probe = setmetatable({}, {__mode = "v"})
    local f = function(x) return x end
    probe.f = f
    RefsTest.Emitter.Keep(f)
  )");
  ASSERT_FALSE(Collected("f"));
  std::thread([held = std::move(Emitter::kept)]() mutable { held = nullptr; }).join();
  EXPECT_EQ(env_->PendingReleases(), 1u);
  EXPECT_FALSE(Collected("f"));  // still referenced until the main thread lets go
  env_->Tick();
  EXPECT_EQ(env_->PendingReleases(), 0u);
  EXPECT_TRUE(Collected("f"));

  // Dropped on the main thread, the reference goes at once.
  Run("local g = function() end probe.g = g RefsTest.Emitter.Keep(g)");
  Emitter::kept = nullptr;
  EXPECT_EQ(env_->PendingReleases(), 0u);
  EXPECT_TRUE(Collected("g"));
}

TEST_F(RefsTest, HoldersOutliveTheirEnvironment) {
  auto cb = CallbackOf<int(int)>("return function(x) return x end");
  auto on_thread = CallbackOf<int(int)>("return function(x) return x end");
  LuaTable table = env_->NewTable();
  Value fn = Eval("return function() end");
  ASSERT_TRUE(table.Valid());

  env_.reset();
  try {
    cb(1);
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_NE(std::string(e.what()).find("environment has been closed"), std::string::npos) << e.what();
  }
  EXPECT_THROW(fn.AsFunction()->Call({}), LuaException);
  EXPECT_FALSE(table.Valid());
  EXPECT_THROW(table.Get("x"), LuaException);
  EXPECT_THROW(table.Set("x", Value(1)), LuaException);
  // Dropping them, here or on another thread, touches nothing.
  std::thread([held = std::move(on_thread)]() mutable { held = nullptr; }).join();
  cb = nullptr;
  table = LuaTable();
}

TEST_F(RefsTest, ScriptTablesPassAsTables) {
  LuaTable table = env_->NewTable();
  table.Set("k", Value(5));
  table.Set(1, Value("first"));
  auto visit = CallbackOf<void(LuaTable)>("return function(t) seen = t t.visited = true end");
  visit(table);
  EXPECT_TRUE(table.Get("visited").AsBool());
  EXPECT_EQ(Eval("return seen.k").AsInt(), 5);
  EXPECT_EQ(Eval("return seen[1]").AsString(), "first");

  // The same table comes back: a script sees its own table, native code an equal handle.
  Run("RefsTest.Emitter.KeepTable(seen)");
  EXPECT_TRUE(Emitter::kept_table == table);
  EXPECT_TRUE(Eval("return rawequal(RefsTest.Emitter.KeptTable(), seen)").AsBool());
  EXPECT_TRUE(env_->Globals().GetTable("seen") == table);
  EXPECT_FALSE(env_->Globals().GetTable("nothing_here"));
  // Entries set to nil go (as unbinding a panel does).
  table.Set("k", Value());
  EXPECT_TRUE(Eval("return seen.k == nil").AsBool());
  EXPECT_NE(ErrorOf("RefsTest.Emitter.KeepTable(1)").find("(table expected, got integer)"), std::string::npos);
}

TEST_F(RefsTest, AScriptTablePresentedAsAnInterface) {
  Run(R"(
    local Base = {}
    Base.__index = Base
    function Base:Greet(who) return self.prefix .. who end
    polite = setmetatable({prefix = "Good day, "}, Base)
    empty = {}
    failing = {Greet = function(self, who) error("no greeting for " .. who) end}
  )");
  ScriptGreeter polite(env_->Globals().GetTable("polite"));
  IGreeter& greeter = polite;
  EXPECT_EQ(greeter.Greet("Ann"), "Good day, Ann");

  ScriptGreeter empty(env_->Globals().GetTable("empty"));
  try {
    empty.Greet("Bo");
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "no such function Greet");
  }
  ScriptGreeter failing(env_->Globals().GetTable("failing"));
  try {
    failing.Greet("Cy");
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "[string \"chunk\"]:7: no greeting for Cy");
  }
}

}  // namespace

namespace {

// Taking a script value for native code (a registry reference) can need Lua memory; running out
// there is an error of the call or of the chunk, never an abort or a jump over native frames.
TEST_F(RefsTest, RunningOutOfLuaMemoryWhileTakingAScriptValueIsAnError) {
  env_->FullGc();
  env_->SetChunkLimits(0, 512 * 1024);
  // Results of a chunk: converting them counts against the chunk's memory, and the budget is
  // used up before the chunk returns its functions.
  try {
    Run(R"(
      local t = {}
      for i = 1, 4000 do t[i] = function() return i end end
      local function link() filler = {filler} end  -- a global: still held during the conversion
      while pcall(link) do end
      return t)");
    ADD_FAILURE() << "the conversion found memory beyond the limit";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("not enough Lua memory"), std::string::npos) << e.what();
  }

  env_ = std::make_unique<engine::lua::LuaEnv>();  // no filler, no registry slots freed above
  env_->FullGc();
  env_->SetChunkLimits(0, 256 * 1024);
  // Arguments of a bound function: every kept callback takes a registry slot until the registry
  // cannot grow; the string argument converted before it must not be lost on the way.
  auto results = Run(R"(
    local f = function(x) return x end
    local name = string.rep("n", 64)
    for i = 1, 1000000 do
      local ok, err = pcall(RefsTest.Emitter.KeepNamed, name, f)
      if not ok then return i, err end
    end
    return 0, "no error")");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_GT(results[0].AsInt(), 1);
  EXPECT_NE(results[1].AsString().find("not enough Lua memory to hand a script value to native code"),
            std::string::npos)
      << results[1].AsString();
  ASSERT_FALSE(Emitter::named.empty());
  EXPECT_EQ(Emitter::named.back().first, std::string(64, 'n'));
  Emitter::named.clear();

  env_->SetChunkLimits(0, 0);
  EXPECT_EQ(Eval("return 1 + 1").AsInt(), 2) << "the environment goes on working";
}

// Pushing a native value into Lua can need Lua memory too; running out is an error of the
// binding or of the native caller, raised after the native frames (and the value) are gone.
TEST_F(RefsTest, RunningOutOfLuaMemoryWhilePassingANativeValueIsAnError) {
  const std::string kNoMemory = "not enough Lua memory to pass a native value to a script";
  env_->FullGc();
  env_->SetChunkLimits(0, 256 * 1024);
  // A bound function's result.
  auto results = Run(R"(
    local ok, err = pcall(RefsTest.Emitter.BigList, 5000)
    return ok, err, #RefsTest.Emitter.BigList(10))");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].AsBool());
  EXPECT_NE(results[1].AsString().find(kNoMemory), std::string::npos) << results[1].AsString();
  EXPECT_EQ(results[2].AsInt(), 11) << "a result that fits still arrives";

  // Arguments of calls from native code into the script, and a field written into its table.
  struct Case {
    const char* how;
    const char* error;
  };
  for (const Case& c : {Case{"callback", "cannot pass the arguments to a script function: "},
                        Case{"method", "cannot pass the arguments to a script table's function: "},
                        Case{"field", "cannot write a script table: "}}) {
    SCOPED_TRACE(c.how);
    env_->FullGc();  // garbage freed during the chunk would widen its budget
    Value message = Eval(std::string(R"(
      taken = nil
      local t = setmetatable({Take = function(self, v) taken = v end}, {__newindex = function(_, _, v) taken = v end})
      local result = RefsTest.Emitter.PassBig(")") + c.how + R"(", function(v) taken = v end, t, 5000)
      return taken == nil and result or "the script got the value")");
    EXPECT_EQ(message.AsString(), c.error + kNoMemory);
  }

  env_->SetChunkLimits(0, 0);
  EXPECT_EQ(Eval("return RefsTest.Emitter.PassBig('callback', function(v) taken = v end, {}, 5000) .. #taken").AsString(),
            "passed5001")
      << "the environment goes on working";
  Run("taken = nil");
  env_->FullGc();
  EXPECT_EQ(Tracked::live, 0) << "a value passed to Lua was lost on the way";
}

// A method of plain parameters and result pushes its string straight onto the stack while the
// memory limit leaves room, and the protected way near it: running out is the same error.
TEST_F(RefsTest, APlainMethodsStringResultNearTheMemoryLimitIsAnErrorToo) {
  env_->FullGc();
  env_->SetChunkLimits(0, 256 * 1024);
  auto results = Run(R"(
    local ok, err = pcall(RefsTest.Emitter.Text, 300 * 1024)
    return ok, err, #RefsTest.Emitter.Text(100))");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].AsBool());
  EXPECT_NE(results[1].AsString().find("not enough Lua memory to pass a native value to a script"), std::string::npos)
      << results[1].AsString();
  EXPECT_EQ(results[2].AsInt(), 100);
  EXPECT_EQ(ErrorOf("RefsTest.Emitter.Refuse(1)"), "[string \"chunk\"]:1: refused");
  env_->SetChunkLimits(0, 0);
  EXPECT_EQ(Eval("return #RefsTest.Emitter.Text(300 * 1024)").AsInt(), 300 * 1024);
}

TEST_F(RefsTest, NumberKeysAreWrittenAsLuaWritesThem) {
  Value v = Eval("return {[1.5] = 'a', [10] = 'b', [-2] = 'c', [2^63] = 'd', [1/0] = 'e', x = 'f'}");
  ASSERT_EQ(v.GetKind(), Value::Kind::Record);
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.AsRecord()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"-2", "1.5", "10", "9.2233720368548e+18", "inf", "x"}));
}

}  // namespace
