// The desktop test ads (every flow goes on), the app-state notification from the pause events,
// and the scripted fake.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/sdk/desktop_ad_sdk.h"
#include "engine/sdk/fake_ad_sdk.h"
#include "tests/support/engine_fixture.h"

using namespace engine::sdk;

class DesktopAdsTest : public testing_support::EngineTest {
 protected:
  DesktopAdSdk sdk_;
  std::vector<std::string> events_;
};

TEST_F(DesktopAdsTest, RewardedAdLoadsShowsRewardsAndCloses) {
  std::unique_ptr<RewardedAd> ad;
  sdk_.LoadRewardedAd("unit-r", {}, [&](std::unique_ptr<RewardedAd> a, std::optional<AdError> e) {
    EXPECT_FALSE(e);
    ad = std::move(a);
  });
  Frame(0.25);
  EXPECT_FALSE(ad);
  Frame(0.25);
  ASSERT_TRUE(ad);
  EXPECT_TRUE(ad->CanShow());

  ad->FullScreenOpened += [&] { events_.push_back("opened"); };
  ad->ImpressionRecorded += [&] { events_.push_back("impression"); };
  ad->FullScreenClosed += [&] { events_.push_back("closed"); };
  ad->Show([&](const Reward& r) { events_.push_back("reward " + r.type); });
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(ad->CanShow());
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "unit-r"));
  Frame(0.5);
  EXPECT_EQ(events_, (std::vector<std::string>{"opened", "impression"}));
  Frame(0.5);
  EXPECT_EQ(events_, (std::vector<std::string>{"opened", "impression", "reward coins", "closed"}));
}

TEST_F(DesktopAdsTest, AnAdDestroyedFromItsOwnEventStopsQuietly) {
  std::unique_ptr<InterstitialAd> ad;
  sdk_.LoadInterstitialAd("unit-i", {}, [&](std::unique_ptr<InterstitialAd> a, std::optional<AdError>) {
    ad = std::move(a);
  });
  Frame(0.5);
  ASSERT_TRUE(ad);
  int closed = 0;
  ad->FullScreenOpened += [&] { ad.reset(); };
  ad->FullScreenClosed += [&] { ++closed; };
  ad->Show();
  Frames(3, 0.5);
  EXPECT_FALSE(ad);
  EXPECT_EQ(closed, 0);
}

TEST_F(DesktopAdsTest, BannerLoadsAfterTheDelay) {
  auto view = sdk_.CreateBannerView("unit-b", AdSize::Of(320, 50), AdPosition::Top);
  int loaded = 0;
  view->Loaded += [&] { ++loaded; };
  view->Load({});
  view->Show();
  Frame(0.25);
  EXPECT_EQ(loaded, 0);
  Frame(0.25);
  EXPECT_EQ(loaded, 1);
  view->Destroy();
  view->Load({});
  Frame(1);
  EXPECT_EQ(loaded, 1);  // a destroyed view fires nothing
}

TEST_F(DesktopAdsTest, PauseEventsBecomeAppStatesOnTheNextFrame) {
  std::vector<AppState> states;
  sdk_.AppStateChanged() += [&](AppState s) { states.push_back(s); };
  engine_->SetPaused(true);
  engine_->SetPaused(false);
  EXPECT_TRUE(states.empty());
  Frame();
  EXPECT_EQ(states, (std::vector<AppState>{AppState::Background, AppState::Foreground}));
}

TEST_F(DesktopAdsTest, AReplacedSdkNoLongerHearsThePauseEvents) {
  auto other = std::make_unique<DesktopAdSdk>();
  int heard = 0;
  other->AppStateChanged() += [&](AppState) { ++heard; };
  other.reset();
  engine_->SetPaused(true);
  Frame();
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(engine::Application::PauseChanged().Count(), 0u);
}

class FakeAdsTest : public testing_support::EngineTest {
 protected:
  FakeAdSdk sdk_;
};

TEST_F(FakeAdsTest, LoadsTakeTheQueuedOutcomesInOrderThenTheDefault) {
  sdk_.QueueOutcomes(AdKind::Interstitial, {AdOutcome::Failed("No fill."), AdOutcome::Empty()});
  std::vector<std::string> got;
  auto record = [&](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> e) {
    got.push_back(ad ? "ad" : e ? e->ToString() : "nothing");
  };
  for (int i = 0; i < 3; ++i) sdk_.LoadInterstitialAd("unit-i", {}, record);
  EXPECT_TRUE(got.empty());
  Frame();
  EXPECT_EQ(got, (std::vector<std::string>{"code 3: No fill.", "nothing", "ad"}));
  EXPECT_EQ(sdk_.LoadCount(AdKind::Interstitial), 3);
  ASSERT_EQ(sdk_.Records(AdKind::Interstitial).size(), 1u);
  EXPECT_TRUE(sdk_.Records(AdKind::Interstitial)[0]->destroyed);  // dropped by the callback
  EXPECT_EQ(sdk_.LastInterstitialAd(), nullptr);
}

TEST_F(FakeAdsTest, HooksOfADestroyedAdFireNothing) {
  std::unique_ptr<RewardedAd> ad;
  sdk_.LoadRewardedAd("unit-r", {}, [&](std::unique_ptr<RewardedAd> a, std::optional<AdError>) { ad = std::move(a); });
  Frame();
  FakeRewardedAd* fake = sdk_.LastRewardedAd();
  ASSERT_NE(fake, nullptr);
  int fired = 0;
  ad->FullScreenClosed += [&] { ++fired; };
  ad->Show([&](const Reward&) { ++fired; });
  ad->Destroy();
  fake->GrantReward();
  fake->FireClosed();
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(ad->CanShow());
}
