#pragma once
// The app-open ad: loaded on request (the host asks when it enters its play state), shown when
// the app comes back to the foreground while it is fresh (TIMEOUT after its load), reloaded when
// a shown one is closed. A failed load is not retried.
//
// Time is the engine's real time since start-up (driven by the engine's clock, so tests step it).

#include <memory>
#include <optional>
#include <string>

#include "engine/sdk/ad_sdk.h"
#include "foundation/singleton.h"

class AppOpenAdController : public MonoSingleton<AppOpenAdController> {
 public:
  static constexpr double TIMEOUT = 4 * 60 * 60;  // seconds a loaded ad may be shown

  // The ad unit of the app-open ads (a setting: scene files may override it).
  std::string _adUnitId = "cardgames-app-open";

  void Awake() override;
  void OnDestroy() override;

  void LoadAd();
  void ShowAd();
  void DestroyAd();

 private:
  void OnAppStateChanged(engine::sdk::AppState state);
  void OnAdLoaded(std::unique_ptr<engine::sdk::AppOpenAd> ad, std::optional<engine::sdk::AdError> error);

  std::unique_ptr<engine::sdk::AppOpenAd> _appOpenAd;
  std::optional<double> _expireTime;  // load time plus TIMEOUT
  engine::Callback<void(engine::sdk::AppState)> appStateHandler_;
};
