/*
 * Boots the app from an entry component and drives the state machine frame by frame. Awake
 * prepares the engine settings, timers, package mode and state table; Start then initialises the
 * cloud services, and their callback enters the first state. When the passage reaches the play
 * state, it loads the manifest and sprites, and the sprite callback creates the Lua environment
 * and runs the scripts. The registrations at the end publish the host classes under string names.
 */
#include "host/game_start.h"

#include <filesystem>

#include <algorithm>

#include "content/load_file_utils.h"
#include "content/path_manager.h"
#include "content/resource_manager.h"
#include "content/sprite_manager.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "foundation/timer_manager.h"
#include "foundation/utils.h"
#include "host/global_game_set.h"
#include "services/app_open_ad_controller.h"
#include "services/cloud_services_helper.h"

namespace {
// The play state is this file's: the state table asks for it here.
const bool kPlayStateInstalled = [] {
  // Runs during static initialisation, so the factory is in place before GameStateManager::Init
  // builds its table. Without it the play state would be a plain GameBaseState, and the scripts
  // would not start.
  GameStateManager::playStateFactory = [] { return std::make_unique<GamePlayState>(); };
  return true;
}();
}  // namespace

void GameStart::Awake() {
  s_instance = engine::Ref<GameStart>(this);
  if (audioListener) audioListener->SetEnabled(true);
  engine::SceneManager::LoadScene(1);
  InitGame();
}

void GameStart::InitGame() {
  Utils::isEditorMode = false;
  // Holds until GlobalGameSet::Init below, which switches the log on again.
  engine::Log::SetEnabled(false);
  engine::Application::SetTargetFrameRate(30);
  engine::Input::SetMultiTouchEnabled(false);
  // Awake also loads scene 1; this object has to outlive scene changes, because its Update drives
  // the state machine.
  engine::DontDestroyOnLoad(GetGameObject());
  if (TimerManager* timers = TimerManager::Instance()) {
    timers->Init(8);
  } else {
    engine::Log::Error("The timer service is gone; timers will not run.");
  }
  GlobalGameSet::Init();
  // Fills the state table, which must happen before callBackFunc starts the machine: with an empty
  // table Start would find no launch state.
  GameStateManager::Instance()->Init();
}

// The state machine waits for this callback. Until it runs there is no current state, and
// GameStateManager::Update does nothing.
void GameStart::Start() { CloudServicesHelper::InitCloudServices(engine::Action(&GameStart::callBackFunc)); }

void GameStart::callBackFunc() { GameStateManager::Instance()->Start(); }

void GameStart::Update() {
  if (engine::Input::GetKeyDown(engine::KeyCode::Home)) engine::Application::Quit();
  GameStateManager::Instance()->Update(engine::Time::DeltaTime());
}

void GameStart::OnApplicationQuit() { GameStateManager::Instance()->Stop(); }

// The manifest request comes before the sprite loading. A missing resource manager is logged and
// the rest goes on, but without a sprite manager nothing here calls CallBack, so no Lua
// environment is made.
void GamePlayState::OnEnter() {
  if (ResourceManager* resources = ResourceManager::Instance()) {
    resources->Initialize(ResourceManager::manifestFileName, nullptr);
  } else {
    engine::Log::Error("The asset cache is gone; the bundle manifest is not read.");
  }
  if (SpriteManager* sprites = SpriteManager::Instance()) {
    sprites->LoadSprites(engine::Action(&GamePlayState::CallBack));
  } else {
    engine::Log::Error("The sprite manager is gone; the scripts cannot start.");
  }
  // The ad is optional: a missing controller is passed over without a message, and the scripts do
  // not wait for it.
  if (AppOpenAdController* ads = AppOpenAdController::Instance()) ads->LoadAd();
}

void GamePlayState::CallBack() {
  static const LuaManager::AddCustomLoader loaderAdder = [](engine::lua::LuaEnv& env) {
    env.AddLoader(&GamePlayState::CustomLoader);
  };
  LuaManager* lua = LuaManager::Instance();
  if (!lua) return;
  // The environment must exist before Init, which otherwise logs an error and returns without
  // adding the loader or requiring the entry module.
  lua->CreateLuaEnv();
  lua->Init(loaderAdder);
}

// Rewrites filepath in place, so the caller sees the result: "ui.main.Panel" becomes
// "ui/main/Panel.lua". An empty search result throws, while a path that leads to no file gives
// nullopt.
std::optional<engine::Bytes> GamePlayState::CustomLoader(std::string& filepath) {
  std::replace(filepath.begin(), filepath.end(), '.', '/');
  // Added after the dots are replaced; the other way round the suffix would turn into "/lua".
  filepath += ".lua";
  std::string path = PathManager::GetLuaFilePath(filepath);
  if (path.empty()) throw std::runtime_error("not found luascript! filename=" + filepath);
  // A module that is not there is no error of this loader: `require` goes on to the others (a
  // preloaded module, pcall(require, ...)) and raises its own "not found" when none has it.
  std::error_code ec;
  // The error-code overload reports a failed check as false instead of throwing, so such a path
  // falls through to the tests below.
  if (std::filesystem::is_regular_file(path, ec)) return LoadFileUtils::LoadProtoOrLuaByte(path);
  if (path.find("://") == std::string::npos) return std::nullopt;
  std::string error;
  std::optional<std::string> text = LoadFileUtils::TryLoadPersistOrStreamingAssetsFile(path, &error);
  if (!text) return std::nullopt;
  return engine::Bytes(text->begin(), text->end());
}

// The quoted names are spelled apart from the C++ identifiers, so renaming a member does not
// rename what is registered.
ENGINE_REGISTER_CLASS(GameStart, "GameStart") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", &GameStart::Instance);
  c.StaticField("m_AsyncThreadTask", &GameStart::m_AsyncThreadTask);
  c.StaticField("m_MainThreadTask", &GameStart::m_MainThreadTask);
  c.Field("uiCamera", &GameStart::uiCamera);
  c.Field("audioListener", &GameStart::audioListener);
}

ENGINE_REGISTER_CLASS(GlobalGameSet, "GlobalGameSet") {
  c.StaticField("isDebugMode", &GlobalGameSet::isDebugMode);
  c.StaticField("packageVersionKey", &GlobalGameSet::packageVersionKey);
  c.StaticField("debugMode", &GlobalGameSet::debugMode);
  c.StaticField("releaseMode", &GlobalGameSet::releaseMode);
  c.StaticField("releasePreviewMode", &GlobalGameSet::releasePreviewMode);
  c.StaticField("defaultMode", &GlobalGameSet::defaultMode);
  c.StaticField("versionFileName", &GlobalGameSet::versionFileName);
  c.StaticField("resSvnIdFileName", &GlobalGameSet::resSvnIdFileName);
  c.StaticField("resListFileName", &GlobalGameSet::resListFileName);
  c.StaticField("versionId", &GlobalGameSet::versionId);
  c.StaticMethod("Init", &GlobalGameSet::Init);
  c.StaticMethod("GetPackageMode", &GlobalGameSet::GetPackageMode);
  c.StaticMethod("SetPackageMode", [](std::string mode) { GlobalGameSet::SetPackageMode(mode); });
}

ENGINE_REGISTER_CLASS(LocalPrefs, "LocalPrefs") {
  c.StaticField("PackageMode", &LocalPrefs::PackageMode);
  c.StaticField("VORTEL_GAME_RES_VER", &LocalPrefs::VORTEL_GAME_RES_VER);
  c.StaticField("CountryCodeKey", &LocalPrefs::CountryCodeKey);
  c.StaticField("AppUUIDKey", &LocalPrefs::AppUUIDKey);
  c.StaticField("FirstStartApp", &LocalPrefs::FirstStartApp);
  c.StaticField("MUSIC_BG_SET", &LocalPrefs::MUSIC_BG_SET);
  c.StaticField("MUSIC_EFFECT_SET", &LocalPrefs::MUSIC_EFFECT_SET);
  c.StaticField("MUSIC_VOLUME", &LocalPrefs::MUSIC_VOLUME);
  c.StaticField("Language_Key", &LocalPrefs::Language_Key);
  c.StaticMethod("GetUniqueKey", [](std::string key) { return LocalPrefs::GetUniqueKey(key); });
}
