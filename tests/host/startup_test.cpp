// Start-up: the entry object of scene 0, the cloud callback, the launch, patch and play states,
// the atlas loads and the start of the scripts; the Home key and the quit step; the package mode.

#include <memory>
#include <string>
#include <vector>

#include "content/resource_manager.h"
#include "content/sprite_manager.h"
#include "engine/audio/audio_listener.h"
#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "foundation/timer_manager.h"
#include "foundation/utils.h"
#include "host/game_start.h"
#include "host/global_game_set.h"
#include "tests/host/host_fixture.h"

namespace {

using host_test::HostTest;

// What the wrapped states saw: each enter and exit with its frame and whether it ran inside the
// cloud callback, and the number of updates.
struct Passage {
  struct Step {
    std::string what;
    std::int64_t frame;
    bool inCallback;
  };
  std::vector<Step> steps;
  int updates = 0;
  std::function<bool()> inCallback;

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s.what);
    return out;
  }
};

// Wraps a real state of the table and records what happens to it.
class Recording : public GameBaseState {
 public:
  Recording(std::string name, std::unique_ptr<GameBaseState> inner, Passage& passage)
      : name_(std::move(name)), inner_(std::move(inner)), passage_(passage) {}
  void OnEnter() override {
    Note("enter " + name_);
    inner_->OnEnter();
  }
  void OnUpdate(float dt) override {
    ++passage_.updates;
    inner_->OnUpdate(dt);
  }
  void OnExit() override {
    Note("exit " + name_);
    inner_->OnExit();
  }
  GameBaseState* Inner() const { return inner_.get(); }

 private:
  void Note(std::string what) {
    passage_.steps.push_back({std::move(what), engine::Time::FrameCount(), passage_.inCallback()});
  }
  std::string name_;
  std::unique_ptr<GameBaseState> inner_;
  Passage& passage_;
};

constexpr const char* kEntryScript = R"(
local sprites = SpriteManager.Instance
local function has(name) return tostring(sprites:GetSpriteByName(name) ~= nil) end
print("entry: card=" .. has("card1") .. " head=" .. has("head1") .. " item=" .. has("item1"))
)";

class StartUpTest : public HostTest {
 protected:
  StartUpTest() {
    // Inside the cloud callback: the check has been asked for and the line that follows the
    // callback (success: "Crash reporting ..."; failure: "Could not resolve ...") is not there yet.
    passage_.inCallback = [this] {
      return cloud_->dependency_checks == 1 && !log_.Contains("Crash reporting enabled") &&
             !log_.Contains("Could not resolve all cloud services");
    };
  }

  // Wraps the three states that the entry object's creation put in the table.
  void Watch() {
    GameStateManager* states = GameStateManager::Instance();
    for (auto [type, name] : {std::pair{EGameState::LaunchState, "launch"}, std::pair{EGameState::PatchState, "patch"},
                              std::pair{EGameState::PlayState, "play"}}) {
      std::unique_ptr<GameBaseState> real = states->ReplaceState(type, nullptr);
      ASSERT_NE(real, nullptr) << name;
      states->ReplaceState(type, std::make_unique<Recording>(name, std::move(real), passage_));
    }
    ASSERT_NE(dynamic_cast<GamePlayState*>(PlayRecording()->Inner()), nullptr);
  }
  Recording* PlayRecording() const {
    return dynamic_cast<Recording*>(GameStateManager::Instance()->GetState(EGameState::PlayState));
  }
  bool ScriptsLoaded() const { return log_.Contains("entry: "); }

  // Scene 0 with the atlases and the entry script in place, the states watched.
  void StartApp(std::initializer_list<std::string> atlases = {"card", "head", "item"}) {
    MakeAtlases(atlases);
    WriteLua(Packaged(), "GameStart.lua", kEntryScript);
    LoadEntryScene();
    Watch();
  }

  Passage passage_;
};

const std::vector<std::string> kPassage = {"enter launch", "exit launch", "enter patch", "exit patch", "enter play"};

TEST_F(StartUpTest, TheEntryComponentInitialisesTheAppWhenSceneZeroLoads) {
  Utils::isEditorMode = true;
  engine::Application::SetTargetFrameRate(60);
  engine::Input::SetMultiTouchEnabled(true);
  LoadEntryScene();

  GameStart* entry = GameStart::Instance();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetGameObject()->Name(), "GameStart");
  ASSERT_TRUE(entry->audioListener);
  EXPECT_TRUE(entry->audioListener->Enabled());
  EXPECT_FALSE(Utils::isEditorMode);
  EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
  EXPECT_FALSE(engine::Input::MultiTouchEnabled());
  EXPECT_TRUE(engine::Log::Enabled());  // off and on again
  EXPECT_TRUE(ResourceManager::useBundleMode);
  EXPECT_FALSE(GlobalGameSet::isDebugMode);
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), nullptr);
  for (auto s : {EGameState::LaunchState, EGameState::PatchState, EGameState::PlayState}) {
    EXPECT_NE(GameStateManager::Instance()->GetState(s), nullptr);
  }

  // The timer service was initialised, so its timers run.
  bool fired = false;
  ASSERT_NE(TimerManager::Instance(), nullptr);
  TimerManager::Instance()->StartTimer(0.25f, [&] { fired = true; });

  Frame();  // Start asks the cloud services; scene 1 replaces scene 0 at the end of the frame
  EXPECT_EQ(cloud_->dependency_checks, 1);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Main");
  EXPECT_NE(engine::GameObject::Find("Main"), nullptr);
  EXPECT_EQ(GameStart::Instance(), entry);  // kept across the load
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), nullptr);  // the callback comes later
  Frames(20);
  EXPECT_TRUE(fired);
}

TEST_F(StartUpTest, LaunchToPlayHappensInsideTheOneCloudCallback) {
  StartApp();
  Frame();
  EXPECT_TRUE(passage_.steps.empty());
  Frame();  // the cloud callback
  ASSERT_EQ(passage_.Names(), kPassage);
  EXPECT_TRUE(log_.Contains("Cloud services initialized."));
  for (const auto& s : passage_.steps) {
    EXPECT_EQ(s.frame, 2) << s.what;
    EXPECT_TRUE(s.inCallback) << s.what;
  }
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), PlayRecording());
  // The play state read the manifest, asked for the atlases and for an app-open ad.
  EXPECT_EQ(ads_->LoadCount(engine::sdk::AdKind::AppOpen), 1);
  EXPECT_EQ(SpriteManager::Instance()->IconNum(), 3);

  ASSERT_TRUE(FramesUntil([&] { return ScriptsLoaded(); }));
  Frames(5);
  EXPECT_EQ(passage_.Names(), kPassage);  // no further change of state
  EXPECT_GT(passage_.updates, 0);
  EXPECT_EQ(cloud_->dependency_checks, 1);
  // Nothing in the host fills the two task fields.
  EXPECT_FALSE(GameStart::m_AsyncThreadTask);
  EXPECT_FALSE(GameStart::m_MainThreadTask);
}

TEST_F(StartUpTest, AFailedCloudStartStillStartsTheStatesAndTheScripts) {
  cloud_->dependency_status = engine::sdk::DependencyStatus::Missing;
  StartApp();
  Frames(2);
  EXPECT_EQ(passage_.Names(), kPassage);
  for (const auto& s : passage_.steps) EXPECT_TRUE(s.inCallback) << s.what;
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Could not resolve all cloud services dependencies"));
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), PlayRecording());
  EXPECT_TRUE(FramesUntil([&] { return ScriptsLoaded(); }));
}

// Which atlases the manifest lists, and what the entry script finds when it starts.
struct AtlasCase {
  const char* name;
  std::vector<std::string> listed;
  const char* seen;
};

class AtlasStartTest : public StartUpTest, public ::testing::WithParamInterface<AtlasCase> {};

TEST_P(AtlasStartTest, TheScriptsStartOnceAfterAllThreeAtlasLoadsWereHandled) {
  const AtlasCase& c = GetParam();
  // The first atlas is the one that fails first when any fails, so a start on the first
  // completion would miss the sprites of the others.
  MakeAtlases({});
  if (!c.listed.empty()) {
    std::string manifest = "{";
    for (const auto& n : c.listed) {
      if (manifest.size() > 1) manifest += ",";
      manifest += "\"Assets/ResourcesAb/Icon/" + n + "\":{\"path\":\"icon_" + n + ".ab\",\"deps\":[]}";
    }
    host_test::WriteFile(Packaged() / "manifest.txt", manifest + "}");
  }
  WriteLua(Packaged(), "GameStart.lua", kEntryScript);
  LoadEntryScene();
  bool startedEarly = false;
  ASSERT_TRUE(FramesUntil([&] {
    // The environment exists only once no atlas load is outstanding.
    if (engine::GameObject::Find("LuaManager") && SpriteManager::Instance()->IconNum() != 0) startedEarly = true;
    return ScriptsLoaded();
  }));
  EXPECT_FALSE(startedEarly);
  Frames(10);
  EXPECT_EQ(LogCount("entry: "), 1u);
  std::string logged;
  for (const auto& e : log_.Entries()) logged += std::string(engine::LogLevelName(e.level)) + ": " + e.message + "\n";
  EXPECT_TRUE(log_.Contains(c.seen)) << "expected " << c.seen << "\nlogged:\n" << logged;
  EXPECT_EQ(SpriteManager::Instance()->IconNum(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    LoadedOrFailed, AtlasStartTest,
    ::testing::Values(AtlasCase{"AllLoad", {"card", "head", "item"}, "entry: card=true head=true item=true"},
                      AtlasCase{"TheFirstFails", {"head", "item"}, "entry: card=false head=true item=true"},
                      AtlasCase{"TheLastFails", {"card", "head"}, "entry: card=true head=true item=false"},
                      AtlasCase{"AllFail", {}, "entry: card=false head=false item=false"}),
    [](const ::testing::TestParamInfo<AtlasCase>& info) { return std::string(info.param.name); });

TEST_F(StartUpTest, TheHomeKeyBeforeTheCloudCallbackQuitsAndTheQuitStepFindsNoState) {
  StartApp();
  engine::Input::PostKey(engine::KeyCode::Home, true);
  Frame();
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), nullptr);
  engine_->Shutdown();  // what the runner does once quitting is asked for
  EXPECT_TRUE(passage_.steps.empty());
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), nullptr);
}

TEST_F(StartUpTest, TheHomeKeyQuitsAndTheQuitStepExitsThePlayState) {
  StartApp();
  ASSERT_TRUE(FramesUntil([&] { return ScriptsLoaded(); }));
  int updates = passage_.updates;
  engine::Input::PostKey(engine::KeyCode::Home, true);
  Frame();
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  EXPECT_EQ(passage_.updates, updates + 1);  // the rest of the frame's step still ran
  EXPECT_EQ(passage_.Names(), kPassage);     // asking to quit changes no state

  engine_->Shutdown();
  std::vector<std::string> expected = kPassage;
  expected.push_back("exit play");
  EXPECT_EQ(passage_.Names(), expected);
  EXPECT_EQ(GameStateManager::Instance()->CurrentState(), PlayRecording());  // stays set
}

TEST_F(HostTest, ThePackageModeFollowsTheBuildsDefaultMode) {
  struct Case {
    const char* mode;
    bool debug;
  };
  const Case cases[] = {{"Release", false}, {"Debug", true}, {"Release_Preview", true}, {"", true},
                        {"release", false}, {"debug", false}, {"Beta", false}};
  for (const Case& c : cases) {
    GlobalGameSet::defaultMode = c.mode;
    engine::Log::SetEnabled(false);
    ResourceManager::useBundleMode = false;
    EXPECT_EQ(GlobalGameSet::GetPackageMode(), c.debug) << "'" << c.mode << "'";
    EXPECT_EQ(GlobalGameSet::isDebugMode, c.debug) << "'" << c.mode << "'";
    EXPECT_TRUE(engine::Log::Enabled()) << "'" << c.mode << "'";
    EXPECT_TRUE(ResourceManager::useBundleMode) << "'" << c.mode << "'";
  }

  // The stored package mode is only written: it changes neither the build's mode nor the result.
  GlobalGameSet::defaultMode = "Release";
  GlobalGameSet::SetPackageMode("Debug");
  EXPECT_EQ(engine::PlayerPrefs::GetString("PackageMode", ""), "Debug");
  EXPECT_EQ(GlobalGameSet::defaultMode, "Release");
  EXPECT_FALSE(GlobalGameSet::GetPackageMode());
}

}  // namespace
