#pragma once
// The ads facade that the games and the scripts use: rewarded ads, the banner and interstitials,
// each passed on to its controller. A controller that is gone (the app is quitting) turns a call
// into a warning: nothing is shown, a rewarded request reports its failure, AdCanShow is false.

#include <string>

#include "engine/core/callback.h"
#include "engine/reflect/object.h"

class ADTest : public engine::Object {
 public:
  // Called when the user earns a reward: the reward's type and amount.
  using EarnRewardFunc = engine::Callback<void(const std::string& type, double amount)>;

  ADTest() = default;

  // The single instance of this run, made on first use.
  static ADTest* Instance();

  // True while a loaded rewarded ad is held and not yet used (written by the rewarded controller).
  bool haveRewardAd = false;

  void InitAndLoadRewardAdNew(bool show, EarnRewardFunc earnRewardFunc, engine::Action adCloseCallback,
                              engine::Action adLoadFailCallBack);
  void ShowRewardAd();
  bool AdCanShow();
  void InitAndShowBannerAD(int bannerSizeType);
  void CloseBannerAd();
  void CreateAndLoadInterstitialAd(bool show);
};
