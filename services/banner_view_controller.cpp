/*
 * Creates, loads and shows one banner at the top of the screen, retrying failed loads a limited
 * number of times. LoadAd makes the view on first use and reuses it later; the SDK's answers come
 * back through OnBannerLoaded and OnBannerLoadFailed, the latter calling LoadAd again. bannerType
 * and bannerTryNum carry the size and the remaining retries between these calls.
 */
#include "services/banner_view_controller.h"

#include "engine/core/log.h"
#include "services/ad_release.h"

using engine::sdk::AdError;
using engine::sdk::AdSize;

// A number without a case of its own gets the 320 by 50 size, so any int is accepted.
AdSize BannerViewController::SizeOf(int bannerSizeType) {
  switch (static_cast<AdSizeType>(bannerSizeType)) {
    case AdSizeType::MediumRectangle: return AdSize::Of(300, 250);
    case AdSizeType::IABBanner: return AdSize::Of(468, 60);
    case AdSizeType::Leaderboard: return AdSize::Of(728, 90);
    case AdSizeType::SmartBanner: return AdSize::FullWidth();
    case AdSizeType::Banner:
    default: return AdSize::Of(320, 50);
  }
}

void BannerViewController::OnDestroy() {
  // The view is released before the base class ends the singleton.
  DestroyAd();
  MonoSingleton::OnDestroy();
}

void BannerViewController::LoadAd(int bannerSizeType) {
  // The size type matters only when a view is made. With one present, a call with another type
  // reloads the existing view at its old size; call DestroyAd first to change it.
  if (!_bannerView) CreateBannerView(bannerSizeType);
  if (!_bannerView) return;
  _bannerView->Load(engine::sdk::AdRequest{});
  // An SDK that answered inside Load may have run our handlers already; the view is looked up
  // again rather than kept across the call.
  if (_bannerView) _bannerView->Show();
}

void BannerViewController::CreateBannerView(int bannerSizeType) {
  DestroyAd();
  // Remembered for the retry, which has no caller to supply the type.
  bannerType = bannerSizeType;
  _bannerView = engine::sdk::Ads().CreateBannerView(_adUnitId, SizeOf(bannerSizeType), engine::sdk::AdPosition::Top);
  if (!_bannerView) {
    engine::Log::Error("BannerViewController: the ad SDK made no banner view.");
    return;
  }
  engine::Ref<BannerViewController> self(this);
  _bannerView->Loaded += [self] {
    if (BannerViewController* c = self.Get()) c->OnBannerLoaded();
  };
  _bannerView->LoadFailed += [self](const AdError& error) {
    if (BannerViewController* c = self.Get()) c->OnBannerLoadFailed(error);
  };
}

void BannerViewController::OnBannerLoaded() {
  // A success restores the full count, so only failures in a row use it up.
  bannerTryNum = 5;
  ShowAd();
}

void BannerViewController::OnBannerLoadFailed(const AdError&) {
  // The count goes down before the retry, so an SDK that fails inside the load call still stops
  // after five retries.
  const bool retry = bannerTryNum >= 1;
  // From 5, five failures each retry and bring the count to 0; the sixth finds 0, lowers it to -1
  // and stops.
  --bannerTryNum;
  if (retry) LoadAd(bannerType);
}

void BannerViewController::ShowAd() {
  if (_bannerView) _bannerView->Show();
}

// The view is kept, so ShowAd can bring it back without another load.
void BannerViewController::HideAd() {
  if (_bannerView) _bannerView->Hide();
}

// Does nothing when there is no view, which lets CreateBannerView call it unconditionally.
void BannerViewController::DestroyAd() { ReleaseAd(_bannerView); }

// Scripts get the sizes by name here, while LoadAd takes the plain number.
ENGINE_REGISTER_ENUM(BannerViewController::AdSizeType, "BannerViewController.AdSizeType") {
  e.Value("Banner", BannerViewController::AdSizeType::Banner);
  e.Value("MediumRectangle", BannerViewController::AdSizeType::MediumRectangle);
  e.Value("IABBanner", BannerViewController::AdSizeType::IABBanner);
  e.Value("Leaderboard", BannerViewController::AdSizeType::Leaderboard);
  e.Value("SmartBanner", BannerViewController::AdSizeType::SmartBanner);
}

ENGINE_REGISTER_CLASS(BannerViewController, "BannerViewController") {
  c.Base<engine::Component>().Factory();
  c.Field("_adUnitId", &BannerViewController::_adUnitId);
  c.Field("bannerType", &BannerViewController::bannerType);
  c.Field("bannerTryNum", &BannerViewController::bannerTryNum);
  c.StaticProperty("Instance", &BannerViewController::Instance);
}
