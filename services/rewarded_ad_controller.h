#pragma once
// Rewarded ads: one held at a time, loaded on request with the caller's callbacks, shown on
// request. A failed request calls its failure callback once, then is retried at once up to three
// times in a row (rewardTryNum, restored by a successful load); each failed attempt logs an
// error. ADTest.haveRewardAd follows whether a loaded ad is held and unused. Nothing is loaded
// after an ad was used or closed: the caller asks for the next one.

#include <cstdint>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "engine/core/callback.h"
#include "engine/sdk/ad_sdk.h"
#include "foundation/singleton.h"
#include "services/ad_test.h"

class RewardedAdController : public MonoSingleton<RewardedAdController> {
 public:
  // The ad unit of the rewarded ads (a setting: scene files may override it).
  std::string _adUnitId = "cardgames-rewarded";
  int rewardTryNum = 3;  // load retries left

  ADTest::EarnRewardFunc earnRewardAction;
  engine::Action adCloseCallbackAction;
  engine::Action adLoadFailCallbackAction;

  void OnDestroy() override;

  void LoadAd(bool show, ADTest::EarnRewardFunc earnRewardFunc, engine::Action adCloseCallback,
              engine::Action adLoadFailCallBack);
  void ShowAd();
  bool AdCanShow();
  void DestroyAd();

 private:
  void OnAdLoaded(std::unique_ptr<engine::sdk::RewardedAd> ad, std::optional<engine::sdk::AdError> error, bool show);
  void OnRewardEarned(const engine::sdk::RewardedAd* which, const engine::sdk::Reward& reward);
  void OnAdClosed(const engine::sdk::RewardedAd* which);
  // Moves the held ad, if it is `which`, to the used slot (kept until it closes).
  bool RetireHeld(const engine::sdk::RewardedAd* which);
  void SetHaveRewardAd(bool have);

  std::unique_ptr<engine::sdk::RewardedAd> _rewardedAd;
  // Shown and no longer held (rewarded, or overtaken by a newer load), each waiting for its own
  // close; `onScreen_` is the held ad once it was shown.
  std::vector<std::unique_ptr<engine::sdk::RewardedAd>> usedAds_;
  const engine::sdk::RewardedAd* onScreen_ = nullptr;
  std::uint64_t requestSerial_ = 0;                   // counts LoadAd calls
};
