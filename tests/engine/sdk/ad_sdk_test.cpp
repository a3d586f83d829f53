// The desktop test ads (every flow goes on), the app-state notification from the pause events,
// and the scripted fake.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/sdk/desktop_ad_sdk.h"
#include "engine/sdk/fake_ad_sdk.h"
#include "engine/sdk/scene_banner.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

using namespace engine::sdk;

class DesktopAdsTest : public testing_support::EngineTest {
 protected:
  DesktopAdSdk sdk_;
  std::vector<std::string> events_;
};

// Loading takes 0.5 s here: nothing after the first 0.25 s step, an ad after the second. Show then
// raises its events in two stages, opened and impression by 0.5 s, reward and closed by 1.0 s.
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
  // CanShow turns false inside the Show call itself, before any event has fired.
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
  // The handler deletes the ad while the ad is still raising this very event, so the code that
  // raises it must not touch the ad afterwards, and the closed step still due must be dropped.
  ad->FullScreenOpened += [&] { ad.reset(); };
  ad->FullScreenClosed += [&] { ++closed; };
  ad->Show();
  // 1.5 s in all, past the 1.0 s at which the rewarded ad above closes, so a closed event that
  // survived would show.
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
  // Load after Destroy must be accepted and ignored; the full second that follows is twice the
  // loading delay.
  view->Destroy();
  view->Load({});
  Frame(1);
  EXPECT_EQ(loaded, 1);  // a destroyed view fires nothing
}

// A shown test banner is an object of its size in the scene, found by its path, until it is
// hidden, destroyed or dropped; showing it again places it again.
TEST_F(DesktopAdsTest, AShownBannerIsAnObjectInTheScene) {
  engine::Screen::SetSize(1080, 1920);
  auto banner = [] { return engine::GameObject::Find(SceneBanner::kImagePath); };
  struct Case {
    AdSize size;
    AdPosition position;
    engine::Vector2 pixels, anchor;
  };
  // The full-width size takes the screen's 1080 pixels, and its height of 90 comes from the
  // 1920-pixel screen height, as the checks at the end show.
  for (const Case& c : {Case{AdSize::Of(320, 50), AdPosition::Top, {320, 50}, {0.5f, 1}},
                        Case{AdSize::Of(468, 60), AdPosition::BottomLeft, {468, 60}, {0, 0}},
                        Case{AdSize::FullWidth(), AdPosition::Top, {1080, 90}, {0.5f, 1}}}) {
    auto view = sdk_.CreateBannerView("unit-b", c.size, c.position);
    EXPECT_EQ(banner(), nullptr);  // not before it is shown
    view->Show();
    engine::GameObject* go = banner();
    ASSERT_NE(go, nullptr);
    engine::ui::RectTransform* rect = engine::ui::RectOf(go);
    EXPECT_EQ(rect->GetRect().width, c.pixels.x);
    EXPECT_EQ(rect->GetRect().height, c.pixels.y);
    EXPECT_EQ(rect->AnchorMin(), c.anchor);
    view->Show();  // shown once
    Frame();
    // Find returns a single object and couldn't tell one banner from two, so the roots are counted
    // by name to catch a second Show placing another.
    int placed = 0;
    engine::SceneManager::VisitLoadedObjects([&](engine::GameObject* g) {
      placed += g->Name() == SceneBanner::kRootName;
      return true;
    });
    EXPECT_EQ(placed, 1);
    view->Hide();
    EXPECT_EQ(banner(), nullptr);  // gone at once
    view->Show();
    EXPECT_NE(banner(), nullptr);
    view.reset();  // dropping the view takes its banner away too
    EXPECT_EQ(banner(), nullptr);
    Frame();
  }
  auto view = sdk_.CreateBannerView("unit-b", AdSize::Of(320, 50), AdPosition::Top);
  view->Show();
  view->Destroy();
  EXPECT_EQ(banner(), nullptr);
  // The full-width height follows the screen's height.
  for (auto [high, height] : {std::pair{400, 32.0f}, {720, 50.0f}, {721, 90.0f}}) {
    engine::Screen::SetSize(360, high);
    EXPECT_EQ(SceneBanner::PixelSize(AdSize::FullWidth()), (engine::Vector2{360, height})) << high;
  }
}

TEST_F(DesktopAdsTest, PauseEventsBecomeAppStatesOnTheNextFrame) {
  std::vector<AppState> states;
  sdk_.AppStateChanged() += [&](AppState s) { states.push_back(s); };
  // Both changes fall within one frame; they must arrive as two states in their order, not be
  // merged into the final one.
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
  // The destructor has to unsubscribe from the application-wide PauseChanged, or the event would
  // call into a deleted SDK.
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
  // Two outcomes for three loads: the third falls back to the default, which hands over an ad.
  sdk_.QueueOutcomes(AdKind::Interstitial, {AdOutcome::Failed("No fill."), AdOutcome::Empty()});
  std::vector<std::string> got;
  // Three results are possible: an ad, an error, or neither for an empty outcome. The callback
  // owns the ad it is given, so the ad dies when the callback returns.
  auto record = [&](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> e) {
    got.push_back(ad ? "ad" : e ? e->ToString() : "nothing");
  };
  for (int i = 0; i < 3; ++i) sdk_.LoadInterstitialAd("unit-i", {}, record);
  EXPECT_TRUE(got.empty());
  Frame();
  EXPECT_EQ(got, (std::vector<std::string>{"code 3: No fill.", "nothing", "ad"}));
  EXPECT_EQ(sdk_.LoadCount(AdKind::Interstitial), 3);
  // The two outcomes without an ad leave no record; the record of the third outlives its ad.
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
  // Destroy ends the ad, but the unique_ptr still holds the object, so the calls below are made on
  // a live one.
  ad->Destroy();
  fake->GrantReward();
  fake->FireClosed();
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(ad->CanShow());
}
