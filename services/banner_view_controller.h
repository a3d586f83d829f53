#pragma once
// The banner: one view at the top of the screen, loaded and shown on request, retried at once
// after a failed load up to five times in a row (a successful load restores the count).

#include <memory>
#include <string>

#include "engine/sdk/ad_sdk.h"
#include "foundation/singleton.h"

class BannerViewController : public MonoSingleton<BannerViewController> {
 public:
  // Banner sizes by number; any other number selects Banner.
  enum class AdSizeType { Banner = 0, MediumRectangle = 1, IABBanner = 2, Leaderboard = 3, SmartBanner = 4 };

  // The ad unit of the banner (a setting: scene files may override it).
  std::string _adUnitId = "cardgames-banner";
  int bannerType = static_cast<int>(AdSizeType::SmartBanner);  // size of the view last created
  int bannerTryNum = 5;                                         // load retries left

  void OnDestroy() override;

  // Creates the view when none is held (a held view keeps its size), loads it and shows it.
  void LoadAd(int bannerSizeType);
  void CreateBannerView(int bannerSizeType);
  void ShowAd();
  void HideAd();
  void DestroyAd();

  static engine::sdk::AdSize SizeOf(int bannerSizeType);

 private:
  void OnBannerLoaded();
  void OnBannerLoadFailed(const engine::sdk::AdError& error);

  std::unique_ptr<engine::sdk::BannerView> _bannerView;
};
