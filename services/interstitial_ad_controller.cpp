/*
 * Loads interstitials through the ads SDK and moves each from held to shown to released. LoadAd
 * hands the SDK's answer to OnAdLoaded, which either stores the ad with its close and failure
 * handlers or retries. ShowAd moves the ad to shownAds_, where those handlers identify it by
 * address and have it released.
 */
#include "services/interstitial_ad_controller.h"

#include "services/ad_release.h"

using engine::sdk::AdError;
using engine::sdk::InterstitialAd;

void InterstitialAdController::OnDestroy() {
  DestroyAd();
  ReleaseAll(shownAds_);
  MonoSingleton::OnDestroy();
}

void InterstitialAdController::LoadAd(bool show) {
  if (_interstitialAd && show) ShowAd();
  engine::Ref<InterstitialAdController> self(this);
  engine::sdk::Ads().LoadInterstitialAd(
      _adUnitId, engine::sdk::AdRequest{},
      [self, show](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> error) {
        if (InterstitialAdController* c = self.Get()) {
          c->OnAdLoaded(std::move(ad), std::move(error), show);
        } else {
          ReleaseAd(ad);
        }
      });
}

void InterstitialAdController::OnAdLoaded(std::unique_ptr<InterstitialAd> ad, std::optional<AdError> error,
                                          bool show) {
  if (error) {
    ReleaseAd(ad);
    int& tries = interTryNum.Get();
    // Counted down before the retry, so that a load failing inside the call still comes to an end:
    // from 3, failures leave 2, 1 and 0 and retry each time, and the fourth leaves -1 and stops.
    --tries;
    DestroyAd();
    if (tries >= 0) LoadAd(false);
    return;
  }
  // Neither an ad nor an error: the held ad and the count stay as they are.
  if (!ad) return;
  ReleaseAd(_interstitialAd);  // replaced: destroyed, not left behind
  _interstitialAd = std::move(ad);
  interTryNum.Get() = 3;
  const InterstitialAd* which = _interstitialAd.get();
  engine::Ref<InterstitialAdController> self(this);
  _interstitialAd->FullScreenClosed += [self, which] {
    if (InterstitialAdController* c = self.Get()) c->OnShownAdDone(which);
  };
  _interstitialAd->FullScreenFailed += [self, which](const AdError&) {
    if (InterstitialAdController* c = self.Get()) c->OnShownAdDone(which);
  };
  if (show) ShowAd();
}

void InterstitialAdController::ShowAd() {
  if (!_interstitialAd || !_interstitialAd->CanShow()) return;
  // An earlier one still on screen keeps its slot until its own close.
  shownAds_.push_back(std::move(_interstitialAd));
  // Shown only after the move, since a close or failure reported during Show is looked up in
  // shownAds_.
  shownAds_.back()->Show();
}

void InterstitialAdController::OnShownAdDone(const InterstitialAd* which) {
  ReleaseAdIn(shownAds_, which);
}

void InterstitialAdController::DestroyAd() { ReleaseAd(_interstitialAd); }

ENGINE_REGISTER_CLASS(InterstitialAdController, "InterstitialAdController") {
  c.Base<engine::Component>().Factory();
  c.Field("_adUnitId", &InterstitialAdController::_adUnitId);
  c.StaticProperty("Instance", &InterstitialAdController::Instance);
}
