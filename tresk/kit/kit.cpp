/*
 * Sets up the objects that the rest of the kit finds through static `instance` references. A
 * scene's BaseController makes the master object in Awake if none lives, and in Start passes the
 * scene's name to JobWorker's hook. That order matters, because the JobWorker may itself sit on
 * the master object. The remaining types hold configuration data or only register themselves.
 */
#include "tresk/kit/kit.h"

#include "engine/assets/instantiate.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"

// ---- GameMaster ----

void GameMaster::Awake() {
  // Get gives null once the earlier master has been destroyed, so a later one can take its place.
  GameMaster* live = instance.Get();
  if (!live) {
    instance = this;
  } else if (live != this) {
    // Removes the copy's whole object, with its other components. The return keeps the copy from
    // being marked to survive scene loads.
    engine::Destroy(GetGameObject());
    return;
  }
  engine::DontDestroyOnLoad(GetGameObject());
}

// Unlike GameMaster, the component that woke last wins and earlier ones are not destroyed.
void JobWorker::Awake() { instance = this; }

namespace tresk {

void GameConfig::Awake() { instance = this; }

// ---- BaseController ----

void BaseController::Awake() {
  // With a master alive from an earlier scene, the template is left alone, so each scene can carry
  // its own BaseController and still share one master.
  if (GameMaster::instance) return;
  if (engine::Prefab* prefab = gameMaster.Get()) engine::Instantiate(*prefab);
}

void BaseController::Start() {
  JobWorker* worker = JobWorker::instance.Get();
  if (!worker) {
    engine::Log::Error(
        "BaseController: there is no JobWorker to tell that the scene was entered; the enter-scene hook is "
        "skipped. Put a JobWorker into the scene or the master object.");
    return;
  }
  // An event without listeners is skipped quietly; only a missing JobWorker counts as an error.
  if (!worker->onEnterScene.Empty()) worker->onEnterScene.Invoke(sceneName);
}

void BaseController::OnApplicationPause(bool paused) { engine::Log::Info("On Application Pause"); }

engine::Routine BaseController::SavePrefs() {
  for (;;) {
    co_await engine::WaitForSeconds{5.0f};
    engine::PlayerPrefs::Save();
  }
}

}  // namespace tresk

ENGINE_REGISTER_CLASS(GameMaster, "GameMaster") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &GameMaster::instance);
}

ENGINE_REGISTER_CLASS(JobWorker, "JobWorker") {
  c.Base<engine::Component>().Factory().NotForScripts();
  // The hooks themselves are not registered, so listeners to onEnterScene are added from code.
  c.StaticField("instance", &JobWorker::instance);
}

ENGINE_REGISTER_CLASS(AdNetworkController, "AdNetworkController") {
  c.Base<engine::Component>().Factory().NotForScripts();
}

ENGINE_REGISTER_CLASS(tresk::AdUnitIdHolder, "tresk.AdUnitIdHolder") {
  // A Record, not a component, so it is registered with a constructor and lives inside
  // GameConfig.adUnitIdHolder.
  c.Base<engine::Record>().Factory().NotForScripts().Constructor<>();
  c.Field("androidInterstitial", &tresk::AdUnitIdHolder::androidInterstitial);
  c.Field("iosInterstitial", &tresk::AdUnitIdHolder::iosInterstitial);
  c.Field("androidBanner", &tresk::AdUnitIdHolder::androidBanner);
  c.Field("iosBanner", &tresk::AdUnitIdHolder::iosBanner);
  c.Field("androidRewarded", &tresk::AdUnitIdHolder::androidRewarded);
  c.Field("iosRewarded", &tresk::AdUnitIdHolder::iosRewarded);
}

ENGINE_REGISTER_CLASS(tresk::GameConfig, "tresk.GameConfig") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &tresk::GameConfig::instance);
  c.Field("adUnitIdHolder", &tresk::GameConfig::adUnitIdHolder);
  c.Field("adPeriod", &tresk::GameConfig::adPeriod);
  c.Field("rewardedVideoPeriod", &tresk::GameConfig::rewardedVideoPeriod);
  c.Field("rewardedVideoAmount", &tresk::GameConfig::rewardedVideoAmount);
  c.Field("androidPackageID", &tresk::GameConfig::androidPackageID);
  c.Field("iosAppID", &tresk::GameConfig::iosAppID);
}

ENGINE_REGISTER_CLASS(tresk::BaseController, "tresk.BaseController") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.Field("gameMaster", &tresk::BaseController::gameMaster);
  c.Field("sceneName", &tresk::BaseController::sceneName);
}
