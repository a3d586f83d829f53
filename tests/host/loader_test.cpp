// The module loader of the play state: module names to files under "Lua", the patch folder
// before the packaged one, and what a requiring chunk sees when a module is missing or fails.

#include "content/resource_manager.h"
#include "engine/lua/lua_env.h"
#include "host/game_start.h"
#include "host/lua_manager.h"
#include "tests/host/host_fixture.h"

namespace {

using engine::LogLevel;
using host_test::HostTest;

class LoaderTest : public HostTest {
 protected:
  LoaderTest() {
    ResourceManager::useBundleMode = true;
    WriteLua(Packaged(), "GameStart.lua", "");
    GamePlayState::CallBack();
    env_ = LuaManager::Instance()->LuaEnv();
    EXPECT_NE(env_, nullptr);
    EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
  }
  // What `pcall(require, name)` gives: ok and the module's value or the error message.
  std::pair<bool, engine::Value> Require(const std::string& name) {
    env_->Globals().Set("wanted", engine::Value(name));
    auto results = env_->DoString("return pcall(require, wanted)");
    return {results.at(0).AsBool(), results.size() > 1 ? results[1] : engine::Value()};
  }
  engine::lua::LuaEnv* env_ = nullptr;
};

TEST_F(LoaderTest, ADottedNameIsAFileUnderLua) {
  WriteLua(Packaged(), "ui/main/panel.lua", "local name, file = ... return name .. ' from ' .. file");
  auto [ok, value] = Require("ui.main.panel");
  ASSERT_TRUE(ok) << value.AsString();
  EXPECT_EQ(value.AsString(), "ui.main.panel from ui/main/panel.lua");

  std::string name = "ui.main.panel";
  std::optional<engine::Bytes> bytes = GamePlayState::CustomLoader(name);
  EXPECT_EQ(name, "ui/main/panel.lua");  // written back: the chunk is named after it
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
            "local name, file = ... return name .. ' from ' .. file");
}

TEST_F(LoaderTest, ThePatchFolderComesBeforeThePackagedOne) {
  WriteLua(Packaged(), "game/rules.lua", "return 'packaged rules'");
  WriteLua(Patch(), "game/rules.lua", "return 'patched rules'");
  WriteLua(Packaged(), "game/board.lua", "return 'packaged board'");
  WriteLua(Patch(), "game/other.lua", "return 'patch only'");
  EXPECT_EQ(Require("game.rules").second.AsString(), "patched rules");
  EXPECT_EQ(Require("game.board").second.AsString(), "packaged board");
  EXPECT_EQ(Require("game.other").second.AsString(), "patch only");
}

TEST_F(LoaderTest, AMissingModuleIsALuaErrorOfTheRequiringChunk) {
  WriteLua(Packaged(), "outer.lua", "return require('no.such.module')");
  for (const char* name : {"no.such.module", "outer"}) {
    auto [ok, value] = Require(name);
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(value.AsString().find("module 'no.such.module' not found"), std::string::npos) << value.AsString();
  }
  // Not finding it on disk is no error of the loader: nothing is logged for a pcall'd require,
  // nor for a module that package.preload provides.
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u) << testing::PrintToString(log_.Messages(LogLevel::Error));
  env_->DoString("package.preload['pre.loaded'] = function() return 'preloaded' end");
  EXPECT_EQ(Require("pre.loaded").second.AsString(), "preloaded");
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u) << testing::PrintToString(log_.Messages(LogLevel::Error));
  // Through the host, the error is logged and the host goes on.
  LuaManager::Instance()->SafeDoString("require('no.such.module')");
  EXPECT_EQ(LogCount("Lua exception : "), 1u);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "module 'no.such.module' not found"));
  EXPECT_EQ(env_->DoString("return 1 + 1")[0].AsInt(), 2);
}

TEST_F(LoaderTest, AnErrorInsideAModuleReachesTheRequiringChunk) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"bad.raise", "bad/raise.lua", "local x = 1\nerror('bad module')", "bad/raise.lua:2: bad module"},
      {"bad.index", "bad/index.lua", "local t\nreturn t.x", "bad/index.lua:2: attempt to index"},
      {"bad.syntax", "bad/syntax.lua", "return {", "bad/syntax.lua"},
      {"bad.nested", "bad/nested.lua", "return require('bad.raise')", "bad/raise.lua:2: bad module"},
  };
  for (const Case& c : cases) WriteLua(Packaged(), c.file, c.text);
  for (const Case& c : cases) {
    auto [ok, value] = Require(c.name);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(value.AsString().find(c.error), std::string::npos) << c.name << ": " << value.AsString();
  }
}

TEST_F(LoaderTest, NamesThatLeaveTheScriptFolderAreNotFound) {
  // Files a climbing or absolute name could reach; loading one would set `leaked`.
  host_test::WriteFile(Packaged() / "secret.lua", "leaked = true return 'secret'");
  host_test::WriteFile(Streaming() / "secret.lua", "leaked = true return 'secret'");
  std::string absolute = (Packaged() / "secret").string();
  for (const std::string& name : {std::string(".."), std::string("..secret"), std::string("../secret"),
                                  std::string("Lua/../secret"), std::string("a..secret"), absolute,
                                  std::string("\\secret"), std::string("C:secret")}) {
    auto [ok, value] = Require(name);
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(value.AsString().find("not found"), std::string::npos) << name << ": " << value.AsString();
  }
  EXPECT_TRUE(env_->DoString("return leaked == nil")[0].AsBool());

  // Asked directly, the loader finds no path for an absolute name and says so.
  for (std::string name : {std::string("/etc/hostname"), std::string("\\secret")}) {
    std::string original = name;
    try {
      GamePlayState::CustomLoader(name);
      ADD_FAILURE() << "no error for " << original;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "not found luascript! filename=" + name) << original;
    }
  }
}

// What a script names as a file stays inside the app's folders, as names given to require do:
// the file readers and the web request refuse a path that leaves them (absolute or climbing) with
// a Lua error, before anything is read or called back. Paths inside them are read, however they
// are spelled.
TEST_F(LoaderTest, TheFileReadersRefusePathsOutsideTheAppsFolders) {
  host_test::WriteFile(dir_.Path() / "outside.txt", "leaked = true");
  host_test::WriteFile(Packaged() / "in.txt", "packaged");
  host_test::WriteFile(Patch() / "in.txt", "patched");
  host_test::WriteFile(Patch() / "sub" / "other.txt", "");
  host_test::WriteFile(dir_.Path() / "persistent" / "notes.txt", "notes");
  engine::lua::LuaTable g = env_->Globals();
  g.Set("outside", engine::Value((dir_.Path() / "outside.txt").string()));
  g.Set("packaged", engine::Value(Packaged().string()));
  g.Set("patch", engine::Value(Patch().string()));
  g.Set("persistent", engine::Value((dir_.Path() / "persistent").string()));
  env_->DoString("called = 0; function cb() called = called + 1 end");
  for (const char* call : {
           "LoadFileUtils.LoadProtoOrLua('/etc/hostname')",
           "LoadFileUtils.LoadProtoOrLua('../../../../../../etc/passwd')",
           "LoadFileUtils.LoadPersistOrStreamingAssetsFile('/etc/passwd')",
           "LoadFileUtils.LoadProtoOrLuaByte(packaged .. '/../../outside.txt')",
           "LoadFileUtils.LoadPersistOrStreamingAssetsFileByte(outside)",
           "LoadFileUtils.LoadProtoOrLua('file://' .. outside)",
           "LoadFileUtils.LoadProtoOrLua('')",
           "LoadFileUtils.LoadPersistOrStreamingAssetsString(outside, cb)",
           "LoadFileUtils.LoadPersistOrStreamingAssetsBytes(patch .. '/../../outside.txt', cb)",
           "LoadFileUtils.LoadStreamingAssetsString('file:///etc/hostname', cb)",
           "LoadFileUtils.LoadStreamingAssetsBytesImpl(outside, cb)",
           "WebRequest.Get('file://' .. outside)",
       }) {
    SCOPED_TRACE(call);
    auto r = env_->DoString(std::string("return pcall(function() return ") + call + " end)");
    EXPECT_FALSE(r.at(0).AsBool()) << "not refused";
    const std::string error = r.size() > 1 ? r[1].AsString() : "";
    EXPECT_TRUE(error.find("is refused") != std::string::npos || error.find("http and https URLs only") != std::string::npos)
        << error;
  }
  Frames(3);
  EXPECT_EQ(env_->DoString("return called")[0].AsInt(), 0);

  auto r = env_->DoString(R"(
    return LoadFileUtils.LoadProtoOrLua(packaged .. '/in.txt'), LoadFileUtils.LoadProtoOrLua(patch .. '/sub/../in.txt'),
           LoadFileUtils.LoadPersistOrStreamingAssetsFile(persistent .. '/notes.txt'),
           LoadFileUtils.LoadProtoOrLua(PathManager.GetLuaFilePath('GameStart.lua'))
  )");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].AsString(), "packaged");
  EXPECT_EQ(r[1].AsString(), "patched");
  EXPECT_EQ(r[2].AsString(), "notes");
  EXPECT_EQ(r[3].AsString(), "");
}

}  // namespace
