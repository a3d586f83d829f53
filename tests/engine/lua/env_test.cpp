// The environment: chunks and their errors, the sandbox, the module-loader hook, module names,
// print into the engine log, scripts interrupted by a quit signal.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <thread>

#include "engine/core/log.h"
#include "engine/core/quit_signal.h"
#include "engine/reflect/type_registry.h"
#include "tests/engine/lua/lua_fixture.h"

namespace {

using engine::Bytes;
using engine::Value;
using engine::lua::IsSafeModuleName;
using engine::lua::LuaException;
using testing_support::LuaTest;

// Checks a Lua environment from the native side: a test feeds it script text, then compares the
// results, the error raised or the log. Run gives a chunk's results, Eval the first of them, and
// ErrorOf the message of an error the chunk has to raise. Loaders added with AddLoader stay for
// the rest of their test, so the order of adding them and of the require calls decides what later
// checks see.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A Lua 5.4 binary chunk header (what string.dump would give), enough for the loader to see a
// binary chunk.
const std::string kBinaryChunk = std::string("\x1bLua\x54\x00\x19\x93\r\n\x1a\n\x04\x08\x08", 15) + "xxxx";

class EnvTest : public LuaTest {};

TEST_F(EnvTest, ChunkErrorsCarryMessageAndTraceback) {
  try {
    env_->DoString(
        "local function inner() error('boom') end\n"
        "local function outer() inner() end\n"
        "outer()",
        "chunk");
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "[string \"chunk\"]:1: boom");
    EXPECT_STREQ(e.what(), "[string \"chunk\"]:1: boom");
    EXPECT_NE(e.StackTrace().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.StackTrace().find("inner"), std::string::npos) << e.StackTrace();
    EXPECT_NE(e.StackTrace().find("outer"), std::string::npos) << e.StackTrace();
  }
  EXPECT_NE(ErrorOf("local x = ").find("[string \"chunk\"]:1:"), std::string::npos);  // a syntax error
  EXPECT_EQ(ErrorOf("error({})"), "(error object is a table value)");
  EXPECT_EQ(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))"), "custom");
  // The environment stays usable after an error.
  EXPECT_EQ(Eval("return 1 + 1").AsInt(), 2);
}

TEST_F(EnvTest, SandboxOffersOnlyTheSafeLibraries) {
  const char* absent[] = {
      "io", "debug", "dofile", "loadfile", "os.execute", "os.getenv", "os.remove", "os.rename", "os.exit",
      "os.tmpname", "package.loadlib", "package.searchpath", "string.dump",
  };
  for (const char* name : absent) {
    // A dotted name indexes its table first, so os, package and string must exist: were one nil,
    // the chunk would raise an error instead of returning true.
    EXPECT_TRUE(Eval(std::string("return ") + name + " == nil").AsBool()) << name;
  }
  const char* present[] = {
      "coroutine.wrap", "table.concat", "string.format", "math.floor", "utf8.char", "os.time", "os.clock",
      "os.date", "require", "pcall", "load", "IsNull",
  };
  for (const char* name : present) {
    EXPECT_TRUE(Eval(std::string("return type(") + name + ") == 'function'").AsBool()) << name;
  }
  // require returns what package.loaded holds before it asks a searcher, so a library missing only
  // from the globals could still be reached that way.
  EXPECT_TRUE(Eval("return package.loaded.os == os and package.loaded.io == nil").AsBool());
  EXPECT_EQ(Eval("return #package.searchers").AsInt(), 2);  // the module loaders, then preload
}

TEST_F(EnvTest, SandboxLoadsNoFilesAndNoNativeModules) {
  // A script cannot turn file searching back on through package.path.
  std::ofstream(dir_.Path() / "probe.lua") << "return 'read from disk'";
  // The pattern leads to a file that exists ('?' becomes probe), so a working file searcher would
  // make the require below succeed.
  std::string path = (dir_.Path() / "?.lua").string();
  auto r = Run("package.path = '" + path + "' package.cpath = '" + path +
               "' local ok, e = pcall(require, 'probe') return ok, e");
  EXPECT_FALSE(r[0].AsBool());
  EXPECT_NE(r[1].AsString().find("module 'probe' not found"), std::string::npos) << r[1].AsString();
  // Native modules are not found either.
  EXPECT_NE(ErrorOf("require('socket.core')").find("module 'socket.core' not found"), std::string::npos);
}

TEST_F(EnvTest, BinaryChunksAreRefusedEverywhere) {
  EXPECT_NE(ErrorOf(kBinaryChunk).find("attempt to load a binary chunk"), std::string::npos);
  // The mode argument must not matter: 'b' and 'bt' ask for binary chunks and are still refused,
  // while the check after the loop loads text under 'b'.
  for (const char* call : {"load(bin)", "load(bin, 'x', 'b')", "load(bin, 'x', 'bt', {})",
                           "load(function() local c = bin bin = nil return c end)"}) {
    // Set again for each form, because the last one clears bin itself: load calls that function
    // for pieces until it returns nil.
    env_->Globals().Set("bin", Value(kBinaryChunk));
    auto r = Run(std::string("local f, e = ") + call + " return f, e");
    ASSERT_EQ(r.size(), 2u) << call;
    EXPECT_TRUE(r[0].IsNil()) << call;
    EXPECT_NE(r[1].AsString().find("binary chunk"), std::string::npos) << call << ": " << r[1].AsString();
  }
  // Text still loads, with the environment given.
  EXPECT_EQ(Eval("return load('return x', 'c', 'b', {x = 5})()").AsInt(), 5);
  // Nor does a module loader hand one over.
  env_->AddLoader([](std::string&) { return std::optional<Bytes>(BytesOf(kBinaryChunk)); });
  EXPECT_NE(ErrorOf("require('bin')").find("binary chunk"), std::string::npos);
}

TEST_F(EnvTest, ModuleLoaderRewritesTheNameAndNamesTheChunk) {
  std::vector<std::string> asked;
  env_->AddLoader([&](std::string& name) -> std::optional<Bytes> {
    asked.push_back(name);
    // The dots are replaced before the suffix is added, otherwise ".lua" would turn into "/lua".
    // So "ui.main.panel" becomes "ui/main/panel.lua".
    for (char& c : name) {
      if (c == '.') c = '/';
    }
    name += ".lua";
    // A module chunk receives the name given to require and then the loader's data, here the
    // rewritten name, which select(2, ...) picks out.
    if (name == "ui/main/panel.lua") return BytesOf("return {name = ..., file = select(2, ...)}");
    if (name == "broken.lua") return BytesOf("local x = 1\nerror('inside module')");
    return std::nullopt;
  });
  auto r = Run("local m = require('ui.main.panel') return m.name, m.file, require('ui.main.panel') == m");
  EXPECT_EQ(r[0].AsString(), "ui.main.panel");
  EXPECT_EQ(r[1].AsString(), "ui/main/panel.lua");
  EXPECT_TRUE(r[2].AsBool());
  EXPECT_EQ(asked, (std::vector<std::string>{"ui.main.panel"}));  // loaded once

  // An error raised inside a module reaches the requiring chunk, with the module's position.
  auto e = Run("local ok, e = pcall(require, 'broken') return ok, e");
  EXPECT_FALSE(e[0].AsBool());
  // The position combines the name as the loader rewrote it with the line in the module's own
  // text, where error() stands after the newline.
  EXPECT_EQ(e[1].AsString(), "broken.lua:2: inside module");
  try {
    // A module that failed is not stored in package.loaded, so this second require runs the loader
    // and the module again and meets the same error.
    env_->DoString("require('broken')");
    FAIL() << "no error";
  } catch (const LuaException& ex) {
    EXPECT_EQ(ex.Message(), "broken.lua:2: inside module");
    EXPECT_NE(ex.StackTrace().find("require"), std::string::npos) << ex.StackTrace();
  }
}

TEST_F(EnvTest, ModuleLoadersFallThroughToTheNextSearcher) {
  std::vector<std::string> order;
  env_->AddLoader([&](std::string& name) -> std::optional<Bytes> {
    order.push_back("first:" + name);
    return std::nullopt;
  });
  env_->AddLoader([&](std::string& name) -> std::optional<Bytes> {
    order.push_back("second:" + name);
    if (name == "b") return BytesOf("return 'from second'");
    return std::nullopt;
  });
  EXPECT_EQ(Eval("return require('b')").AsString(), "from second");
  // Compared before the requires below, since those names pass through both loaders too and add
  // entries to order.
  EXPECT_EQ(order, (std::vector<std::string>{"first:b", "second:b"}));
  // Past every loader, the preload table.
  EXPECT_EQ(Eval("package.preload.pre = function() return 'preloaded' end return require('pre')").AsString(),
            "preloaded");
  // And past that, the runtime's not-found error, listing what was tried.
  std::string message = ErrorOf("require('missing')");
  EXPECT_NE(message.find("module 'missing' not found"), std::string::npos) << message;
  EXPECT_NE(message.find("no file 'missing' (module loader 1)"), std::string::npos) << message;
  EXPECT_NE(message.find("no field package.preload['missing']"), std::string::npos) << message;
}

TEST_F(EnvTest, ModuleLoaderExceptionsBecomeErrorsOfTheRequiringChunk) {
  env_->AddLoader([](std::string& name) -> std::optional<Bytes> {
    name += ".lua";
    throw std::runtime_error("not found luascript! filename=" + name);
  });
  auto r = Run("local ok, e = pcall(require, 'gone') return ok, e, 'still running'");
  EXPECT_FALSE(r[0].AsBool());
  // The message is the exception's text with no position added. It shows "gone.lua" because the
  // loader extended the name before throwing.
  EXPECT_EQ(r[1].AsString(), "not found luascript! filename=gone.lua");
  EXPECT_EQ(r[2].AsString(), "still running");
}

TEST_F(EnvTest, UnsafeModuleNamesAreNeverLoaded) {
  struct NameCase {
    const char* name;
    bool safe;
  };
  // Dots and slashes both separate parts, as a loader may turn one into the other, so "a..b", "a."
  // and "ui//x" are refused alike for an empty part.
  const NameCase cases[] = {
      {"GameStart", true},       {"ui.main.panel", true},   {"ui/main/panel.lua", true},
      {"a_b-c.d1", true},        {"", false},               {"..", false},
      {"../secret", false},      {"a/../../b", false},      {"a..b", false},
      {"/etc/passwd", false},    {"./x", false},            {"a.", false},
      {"C:\\boot", false},       {"c:x", false},            {"a\\b", false},
      {"a\nb", false},           {"ui//x", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsSafeModuleName(c.name), c.safe) << "'" << c.name << "'";
  // The length is given because a plain C string would end at the zero byte and test only "a".
  EXPECT_FALSE(IsSafeModuleName(std::string_view("a\0b", 3)));

  int asked = 0;
  // This loader answers to any name, so a refused name that got through would load and ErrorOf
  // would report a missing error. The counter also shows that the loader was not even asked.
  env_->AddLoader([&](std::string&) -> std::optional<Bytes> {
    ++asked;
    return BytesOf("return 'leaked'");
  });
  for (const char* name : {"../secret", "/etc/passwd", "a..b"}) {
    std::string message = ErrorOf(std::string("require('") + name + "')");
    EXPECT_NE(message.find("not found"), std::string::npos) << message;
    EXPECT_NE(message.find("is refused"), std::string::npos) << message;
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(EnvTest, PrintWritesInfoLinesToTheEngineLog) {
  Run("print('hello', 1, nil, true, 2.5)");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "hello\t1\tnil\ttrue\t2.5"));
  // A single argument starting with '@' is a control message, and "@on" turns warnings on. The
  // pieces of a warning are joined without a separator, unlike print's tabs.
  Run("warn('@on') warn('careful ', 'now')");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "careful now"));
}

// A quit signal taken while a script runs: Ask raises it as a signal handler does (on this
// thread); AskFromAnotherThread has a thread of its own take a real signal, whose handler raises it
// there.
class QuitAsker : public engine::Object {
 public:
  static void Ask() { engine::QuitSignal::Raise(0); }
  static void AskFromAnotherThread() {
    signaller = std::thread([] { std::raise(SIGUSR1); });
  }
  static inline std::thread signaller;
};

extern "C" void OnTestQuitSignal(int signal_number) { engine::QuitSignal::Raise(signal_number); }

class QuitSignalTest : public EnvTest {
 protected:
  ~QuitSignalTest() override { engine::QuitSignal::Clear(); }
  // The chunk ends with the interrupt's error and its traceback. The instruction limit only keeps a
  // test from hanging where the interrupt does not reach the script.
  void ExpectInterrupted(const char* what, const char* code) {
    env_->SetChunkLimits(100'000'000, 0);
    try {
      env_->DoString(code);
      ADD_FAILURE() << what << ": no error";
    } catch (const LuaException& e) {
      EXPECT_NE(e.Message().find("the script was interrupted: the app is quitting"), std::string::npos)
          << what << ": " << e.Message();
      EXPECT_NE(e.StackTrace().find("stack traceback:"), std::string::npos) << what;
    }
    engine::QuitSignal::Clear();
  }
};

TEST_F(QuitSignalTest, AQuitInterruptsAScriptThatNeverReturns) {
  struct Case {
    const char* what;
    const char* code;
  };
  const Case cases[] = {
      {"a loop", "EnvTest.QuitAsker.Ask() while true do end"},
      {"a loop of pcalls", "EnvTest.QuitAsker.Ask() while true do pcall(function() while true do end end) end"},
      {"a coroutine", "local co = coroutine.create(function() EnvTest.QuitAsker.Ask() while true do end end)\n"
                      "while true do coroutine.resume(co) end"},
      {"a wrapped coroutine", "coroutine.wrap(function() EnvTest.QuitAsker.Ask() while true do end end)()"},
      {"a coroutine made before", "local co = coroutine.wrap(function() while true do end end)\n"
                                  "EnvTest.QuitAsker.Ask() co()"},
  };
  for (const Case& c : cases) ExpectInterrupted(c.what, c.code);

  // Called off, the quit leaves no trace: scripts run to their end, and the limit still holds.
  EXPECT_EQ(Eval("local s = 0 for i = 1, 100000 do s = s + i end return s").AsInt(), 5000050000);
  EXPECT_EQ(Eval("local ok, e = pcall(coroutine.wrap(function() error('x') end)) return e").AsString(),
            "[string \"chunk\"]:1: x");
  EXPECT_NE(ErrorOf("coroutine.wrap(1)").find("bad argument #1 to 'wrap' (function expected"), std::string::npos);
  EXPECT_NE(ErrorOf("coroutine.resume(1)").find("bad argument #1 to 'resume' (coroutine expected"), std::string::npos);
  env_->SetChunkLimits(10000, 0);
  EXPECT_NE(ErrorOf("while true do end").find("more instructions than its limit"), std::string::npos);
}

TEST_F(QuitSignalTest, ASignalTakenByAnotherThreadReachesTheScript) {
  auto old = std::signal(SIGUSR1, OnTestQuitSignal);
  ExpectInterrupted("a real signal", "EnvTest.QuitAsker.AskFromAnotherThread() while true do end");
  QuitAsker::signaller.join();
  std::signal(SIGUSR1, old);
}

class Counted : public engine::Object {
 public:
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  static inline int alive = 0;
};

// The state's finalizers run as it closes; what one of them constructs is not kept by the script
// (the runtime finalizes nothing made then), so it is released, never leaked.
TEST_F(EnvTest, WhatAFinalizerConstructsWhileTheStateClosesIsReleased) {
  Run("KEEP = setmetatable({}, {__gc = function() MADE = EnvTest.Counted() end})");
  env_.reset();
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace

ENGINE_REGISTER_CLASS(Counted, "EnvTest.Counted") { c.Constructor<>(); }

ENGINE_REGISTER_CLASS(QuitAsker, "EnvTest.QuitAsker") {
  c.StaticMethod("Ask", &QuitAsker::Ask);
  c.StaticMethod("AskFromAnotherThread", &QuitAsker::AskFromAnotherThread);
}
