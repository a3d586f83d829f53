#include "services/rewarded_ad_controller.h"

#include "engine/core/log.h"
#include "services/ad_release.h"

using engine::sdk::AdError;
using engine::sdk::Reward;
using engine::sdk::RewardedAd;

void RewardedAdController::OnDestroy() {
  DestroyAd();
  ReleaseAll(usedAds_);
  MonoSingleton::OnDestroy();
}

void RewardedAdController::SetHaveRewardAd(bool have) {
  if (ADTest* facade = ADTest::Instance()) facade->haveRewardAd = have;
}

void RewardedAdController::LoadAd(bool show, ADTest::EarnRewardFunc earnRewardFunc, engine::Action adCloseCallback,
                                  engine::Action adLoadFailCallBack) {
  ++requestSerial_;
  earnRewardAction = std::move(earnRewardFunc);
  adCloseCallbackAction = std::move(adCloseCallback);
  adLoadFailCallbackAction = std::move(adLoadFailCallBack);
  if (_rewardedAd) {
    if (show) ShowAd();
    return;
  }
  engine::Ref<RewardedAdController> self(this);
  engine::sdk::Ads().LoadRewardedAd(_adUnitId, engine::sdk::AdRequest{},
                                    [self, show](std::unique_ptr<RewardedAd> ad, std::optional<AdError> error) {
                                      if (RewardedAdController* c = self.Get()) {
                                        c->OnAdLoaded(std::move(ad), std::move(error), show);
                                      } else {
                                        ReleaseAd(ad);
                                      }
                                    });
}

void RewardedAdController::OnAdLoaded(std::unique_ptr<RewardedAd> ad, std::optional<AdError> error, bool show) {
  if (ad && !error) {
    engine::Log::Info("Rewarded ad loaded with response : " + ad->ResponseInfo());
    if (_rewardedAd && _rewardedAd.get() == onScreen_) {
      usedAds_.push_back(std::move(_rewardedAd));  // on screen: it keeps its slot (and its reward)
    }
    ReleaseAd(_rewardedAd);  // a load that overtook an earlier one, never shown
    _rewardedAd = std::move(ad);
    SetHaveRewardAd(true);
    rewardTryNum = 3;
    const RewardedAd* which = _rewardedAd.get();
    engine::Ref<RewardedAdController> self(this);
    _rewardedAd->FullScreenClosed += [self, which] {
      if (RewardedAdController* c = self.Get()) c->OnAdClosed(which);
    };
    if (show) ShowAd();
    return;
  }

  ReleaseAd(ad);
  // The failure callback is taken out before it runs: a new request made from inside it keeps
  // its own callbacks, and then replaces the retry of this one.
  const std::uint64_t serial = requestSerial_;
  engine::Action onFail = std::move(adLoadFailCallbackAction);
  adLoadFailCallbackAction = {};
  if (onFail) RunCallerCallback("rewarded ad load-failure callback", onFail);
  const bool newRequest = requestSerial_ != serial;
  // The count goes down before the retry, so an SDK that fails inside the load call still stops
  // after three retries.
  const bool retry = rewardTryNum >= 1 && !newRequest;
  --rewardTryNum;
  if (retry) LoadAd(show, earnRewardAction, adCloseCallbackAction, {});
  engine::Log::Error("Rewarded ad failed to load an ad with error : " +
                     (error ? error->ToString() : std::string("no ad was returned")));
}

void RewardedAdController::ShowAd() {
  if (_rewardedAd && _rewardedAd->CanShow()) {
    const RewardedAd* which = _rewardedAd.get();
    onScreen_ = which;
    engine::Ref<RewardedAdController> self(this);
    _rewardedAd->Show([self, which](const Reward& reward) {
      if (RewardedAdController* c = self.Get()) c->OnRewardEarned(which, reward);
    });
    return;
  }
  engine::Log::Error("Rewarded ad is not ready yet.");
}

bool RewardedAdController::RetireHeld(const RewardedAd* which) {
  if (!_rewardedAd || _rewardedAd.get() != which) return false;
  usedAds_.push_back(std::move(_rewardedAd));  // an earlier one waiting for its close keeps its slot
  SetHaveRewardAd(false);
  return true;
}

void RewardedAdController::OnRewardEarned(const RewardedAd* which, const Reward& reward) {
  RetireHeld(which);
  ADTest::EarnRewardFunc onReward = earnRewardAction;  // may be replaced while it runs
  if (onReward) RunCallerCallback("rewarded ad reward callback", [&] { onReward(reward.type, reward.amount); });
}

void RewardedAdController::OnAdClosed(const RewardedAd* which) {
  RetireHeld(which);
  engine::Action onClose = adCloseCallbackAction;
  if (onClose) RunCallerCallback("rewarded ad close callback", onClose);
  // The closed ad is done with; it may be the one whose event is running (see ad_sdk.h).
  ReleaseAdIn(usedAds_, which);
}

bool RewardedAdController::AdCanShow() { return _rewardedAd && _rewardedAd->CanShow(); }

void RewardedAdController::DestroyAd() {
  if (_rewardedAd) SetHaveRewardAd(false);
  if (_rewardedAd && _rewardedAd.get() == onScreen_) {
    usedAds_.push_back(std::move(_rewardedAd));  // on screen: destroyed on its close only
    return;
  }
  ReleaseAd(_rewardedAd);
}

ENGINE_REGISTER_CLASS(RewardedAdController, "RewardedAdController") {
  c.Base<engine::Component>().Factory();
  c.Field("_adUnitId", &RewardedAdController::_adUnitId);
  c.Field("rewardTryNum", &RewardedAdController::rewardTryNum);
  c.StaticProperty("Instance", &RewardedAdController::Instance);
}
