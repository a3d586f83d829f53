/*
 * Holds at most one app-open ad and shows it when the app returns to the foreground. LoadAd asks
 * the SDK, OnAdLoaded stores the result with its expiry time, ShowAd checks both, and closing the
 * shown ad leads back to LoadAd. The SDK callbacks hold a Ref to the controller, as they may
 * arrive after it is destroyed.
 */
#include "services/app_open_ad_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/ad_release.h"

using engine::sdk::AdError;
using engine::sdk::AppOpenAd;
using engine::sdk::AppState;

void AppOpenAdController::Awake() {
  engine::Ref<AppOpenAdController> self(this);
  // Kept in a field because OnDestroy needs the same handler to remove it.
  appStateHandler_ = engine::Callback<void(AppState)>([self](AppState state) {
    if (AppOpenAdController* c = self.Get()) c->OnAppStateChanged(state);
  });
  engine::sdk::Ads().AppStateChanged().Add(appStateHandler_);
}

void AppOpenAdController::OnDestroy() {
  if (appStateHandler_) engine::sdk::Ads().AppStateChanged().Remove(appStateHandler_);
  appStateHandler_ = {};
  DestroyAd();
  // The base's destruction step is not called: Instance keeps working (it makes a new controller).
}

void AppOpenAdController::OnAppStateChanged(AppState state) {
  if (state == AppState::Foreground) ShowAd();
}

void AppOpenAdController::LoadAd() {
  // The old ad goes before the request is sent, so there is nothing to show until the new one
  // arrives.
  DestroyAd();
  engine::Log::Info("Loading app open ad.");
  engine::Ref<AppOpenAdController> self(this);
  engine::sdk::Ads().LoadAppOpenAd(_adUnitId, engine::sdk::AdRequest{},
                                   [self](std::unique_ptr<AppOpenAd> ad, std::optional<AdError> error) {
                                     if (AppOpenAdController* c = self.Get()) {
                                       c->OnAdLoaded(std::move(ad), std::move(error));
                                     } else {
                                       // The ad arrived after the controller went, and it still
                                       // has to be destroyed through the SDK.
                                       ReleaseAd(ad);
                                     }
                                   });
}

void AppOpenAdController::OnAdLoaded(std::unique_ptr<AppOpenAd> ad, std::optional<AdError> error) {
  // An ad that comes together with an error counts as failed. An ad stored by another load in the
  // meantime is left in place.
  if (!ad || error) {
    ReleaseAd(ad);
    return;
  }
  ReleaseAd(_appOpenAd);  // a load that overtook an earlier one
  _appOpenAd = std::move(ad);
  // TIMEOUT is 14400 s, so an ad loaded at 100 s may be shown until just before 14500 s.
  _expireTime = engine::Time::RealtimeSinceStartup() + TIMEOUT;
  engine::Ref<AppOpenAdController> self(this);
  _appOpenAd->FullScreenClosed += [self] {
    if (AppOpenAdController* c = self.Get()) c->LoadAd();  // destroys the closed ad, loads the next
  };
}

// Does nothing without an ad that is ready and still fresh; it does not start a load.
void AppOpenAdController::ShowAd() {
  if (!_appOpenAd || !_appOpenAd->CanShow() || !_expireTime) return;
  if (engine::Time::RealtimeSinceStartup() >= *_expireTime) return;
  _appOpenAd->Show();
}

// Ad and expiry time are cleared together, so no old time is left for a later ad.
void AppOpenAdController::DestroyAd() {
  ReleaseAd(_appOpenAd);
  _expireTime.reset();
}

ENGINE_REGISTER_CLASS(AppOpenAdController, "AppOpenAdController") {
  c.Base<engine::Component>().Factory();
  c.Field("_adUnitId", &AppOpenAdController::_adUnitId);
  c.StaticProperty("Instance", &AppOpenAdController::Instance);
}
