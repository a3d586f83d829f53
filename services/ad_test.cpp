/*
 * Forwards ad requests from games and scripts to the rewarded, banner and interstitial
 * controllers. Each call asks the controller for its Instance afresh and keeps no pointer, so a
 * null result is handled at the moment of the call. The facade does no loading or showing itself.
 */
#include "services/ad_test.h"

#include <cstdint>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "services/banner_view_controller.h"
#include "services/interstitial_ad_controller.h"
#include "services/rewarded_ad_controller.h"

namespace {
// Names both the missing controller and the ignored call, so the log line shows which request was
// lost.
void ControllerGone(const char* controller, const char* call) {
  engine::Log::Warning(std::string("ADTest.") + call + ": " + controller +
                       " is not available (the app is quitting, or it was destroyed); the call is ignored.");
}
}  // namespace

ADTest* ADTest::Instance() {
  static std::unique_ptr<ADTest> instance;
  static std::uint64_t epoch = 0;
  // A new engine run replaces the object, so haveRewardAd starts false again. The old one is
  // deleted at that point: a raw pointer kept from an earlier run is then dangling.
  if (!instance || epoch != engine::Engine::Epoch()) {
    instance = std::make_unique<ADTest>();
    epoch = engine::Engine::Epoch();
  }
  return instance.get();
}

// The callbacks are moved into the controller. When there is no controller, only the failure
// callback runs, before this method returns; the reward and close callbacks are dropped.
void ADTest::InitAndLoadRewardAdNew(bool show, EarnRewardFunc earnRewardFunc, engine::Action adCloseCallback,
                                    engine::Action adLoadFailCallBack) {
  if (RewardedAdController* c = RewardedAdController::Instance()) {
    c->LoadAd(show, std::move(earnRewardFunc), std::move(adCloseCallback), std::move(adLoadFailCallBack));
    return;
  }
  ControllerGone("RewardedAdController", "InitAndLoadRewardAdNew");
  // Nothing will load: a caller waiting for the outcome hears of the failure.
  if (adLoadFailCallBack) adLoadFailCallBack();
}

void ADTest::ShowRewardAd() {
  if (RewardedAdController* c = RewardedAdController::Instance()) {
    c->ShowAd();
  } else {
    ControllerGone("RewardedAdController", "ShowRewardAd");
  }
}

// Unlike the other calls, this one gives no warning without a controller; it just answers false.
bool ADTest::AdCanShow() {
  RewardedAdController* c = RewardedAdController::Instance();
  return c && c->AdCanShow();
}

// The number is passed on unchecked, since the controller maps unknown ones to its default size.
void ADTest::InitAndShowBannerAD(int bannerSizeType) {
  if (BannerViewController* c = BannerViewController::Instance()) {
    c->LoadAd(bannerSizeType);
  } else {
    ControllerGone("BannerViewController", "InitAndShowBannerAD");
  }
}

void ADTest::CloseBannerAd() {
  if (BannerViewController* c = BannerViewController::Instance()) {
    // Destroys the banner view instead of hiding it, so the next InitAndShowBannerAD builds a new
    // one and its size type takes effect.
    c->DestroyAd();
  } else {
    ControllerGone("BannerViewController", "CloseBannerAd");
  }
}

void ADTest::CreateAndLoadInterstitialAd(bool show) {
  if (InterstitialAdController* c = InterstitialAdController::Instance()) {
    c->LoadAd(show);
  } else {
    ControllerGone("InterstitialAdController", "CreateAndLoadInterstitialAd");
  }
}

ENGINE_REGISTER_CLASS(ADTest, "ADTest") {
  c.Constructor<>();
  c.StaticProperty("Instance", &ADTest::Instance);
  c.Field("haveRewardAd", &ADTest::haveRewardAd);
  c.Method("InitAndLoadRewardAdNew", &ADTest::InitAndLoadRewardAdNew);
  c.Method("ShowRewardAd", &ADTest::ShowRewardAd);
  c.Method("AdCanShow", &ADTest::AdCanShow);
  c.Method("InitAndShowBannerAD", &ADTest::InitAndShowBannerAD);
  c.Method("CloseBannerAd", &ADTest::CloseBannerAd);
  c.Method("CreateAndLoadInterstitialAd", &ADTest::CreateAndLoadInterstitialAd);
}
