#pragma once
// The template kit's scene controller, its persistent master object, the hook holder, the
// configuration holder and the (empty) ad network component (docs/tresk-kit.md).

#include <string>

#include "engine/assets/prefab.h"
#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/reflect/record.h"

// The component of the persistent master object. The first live one becomes `instance` and is
// kept across scene loads; a later copy destroys its own object.
class GameMaster : public engine::Component {
 public:
  static inline engine::Ref<GameMaster> instance;
  void Awake() override;
};

// Hooks of the kit. Only onEnterScene is ever invoked (by BaseController before its first frame).
class JobWorker : public engine::Component {
 public:
  static inline engine::Ref<JobWorker> instance;
  engine::Event<std::string> onEnterScene;
  engine::Event<> onLink2Store, onDailyGiftReceived, onShowBanner, onCloseBanner, onShowFixedBanner,
      onShowInterstitial;
  void Awake() override;
};

// A component with no fields and no behaviour.
class AdNetworkController : public engine::Component {};

namespace tresk {

class AdUnitIdHolder : public engine::Record {
 public:
  std::string androidInterstitial, iosInterstitial, androidBanner, iosBanner, androidRewarded, iosRewarded;
};

class GameConfig : public engine::Component {
 public:
  static inline engine::Ref<GameConfig> instance;
  std::shared_ptr<AdUnitIdHolder> adUnitIdHolder;
  int adPeriod = 0;
  int rewardedVideoPeriod = 0;
  int rewardedVideoAmount = 0;
  std::string androidPackageID;
  std::string iosAppID;
  void Awake() override;
};

// The scene controller: makes the master object from its template when none lives, and tells
// the hook holder which scene was entered.
class BaseController : public engine::Component {
 public:
  engine::Ref<engine::Prefab> gameMaster;  // the master object's template
  std::string sceneName;

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

 private:
  // Saves the preferences every 5 s, for ever. Nothing starts it.
  engine::Routine SavePrefs();
};

}  // namespace tresk
