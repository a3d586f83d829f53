#pragma once
// The ad SDK used when the app runs on this machine: test ads that need no network, so that every
// flow that waits for an ad goes on.
//
//   load        an ad arrives kLoadSeconds of real time after the request (banner: Loaded);
//   show        logged as an information line; FullScreenOpened and ImpressionRecorded follow on
//               the next frame, and kShowSeconds later the reward is granted (rewarded ads:
//               kRewardType, kRewardAmount) and FullScreenClosed fires;
//   can show    while loaded and not yet shown or destroyed;
//   banners     show and hide are logged; a shown banner is placed in the scene as an object
//               with its rectangle (SceneBanner, scene_banner.h) and taken out when hidden or
//               destroyed.

#include "engine/sdk/ad_sdk.h"

namespace engine::sdk {

class DesktopAdSdk : public AdSdk {
 public:
  static constexpr double kLoadSeconds = 0.5;
  static constexpr double kShowSeconds = 1.0;
  static constexpr const char* kRewardType = "coins";
  static constexpr double kRewardAmount = 10;

  void LoadAppOpenAd(const std::string& unit_id, const AdRequest& request, AdLoadCallback<AppOpenAd> done) override;
  void LoadInterstitialAd(const std::string& unit_id, const AdRequest& request,
                          AdLoadCallback<InterstitialAd> done) override;
  void LoadRewardedAd(const std::string& unit_id, const AdRequest& request, AdLoadCallback<RewardedAd> done) override;
  std::unique_ptr<BannerView> CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) override;
};

}  // namespace engine::sdk
