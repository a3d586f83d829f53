#pragma once
// Interstitials: one held at a time, shown on request. A failed load is retried at once, three
// times in a row for the whole app (interTryNum, restored by a successful load); a retry never
// shows. A shown interstitial is kept until it closes (or fails to show), then destroyed.

#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "engine/sdk/ad_sdk.h"
#include "foundation/singleton.h"
#include "services/per_run.h"

class InterstitialAdController : public MonoSingleton<InterstitialAdController> {
 public:
  // Load retries left, one count for the whole app (for the run).
  static inline PerRun<int> interTryNum{3};

  // The ad unit of the interstitials (a setting: scene files may override it).
  std::string _adUnitId = "cardgames-interstitial";

  void OnDestroy() override;

  // Shows the held one first when `show`; then loads a new one (shown on arrival when `show`).
  void LoadAd(bool show);
  void ShowAd();
  void DestroyAd();

 private:
  void OnAdLoaded(std::unique_ptr<engine::sdk::InterstitialAd> ad, std::optional<engine::sdk::AdError> error,
                  bool show);
  void OnShownAdDone(const engine::sdk::InterstitialAd* which);

  std::unique_ptr<engine::sdk::InterstitialAd> _interstitialAd;
  // On screen, each until its own close or failure (a second one may show over the first).
  std::vector<std::unique_ptr<engine::sdk::InterstitialAd>> shownAds_;
};
