// The app-open ad: load on request, show on a move to the foreground while fresh, reload after a
// close, and no events for a controller that is gone.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "services/app_open_ad_controller.h"
#include "tests/services/services_fixture.h"

using engine::sdk::AdKind;
using engine::sdk::AdOutcome;

class AppOpenAdTest : public services_tests::ServicesTest {
 protected:
  AppOpenAdController& Controller() { return *AppOpenAdController::Instance(); }
  int Shows() const {
    auto records = ads_->Records(AdKind::AppOpen);
    return records.empty() ? 0 : records.back()->shows;
  }
};

TEST_F(AppOpenAdTest, LoadedAdIsShownOncePerMoveToTheForeground) {
  Controller().LoadAd();
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "Loading app open ad."));
  EXPECT_EQ(ads_->LoadUnitIds(AdKind::AppOpen), (std::vector<std::string>{Controller()._adUnitId}));
  Frame();
  ASSERT_NE(ads_->LastAppOpenAd(), nullptr);
  EXPECT_EQ(Shows(), 0);  // held, not shown by the load
  BackToForeground();
  EXPECT_EQ(Shows(), 1);
  Frames(3);
  EXPECT_EQ(Shows(), 1);
  ads_->LastAppOpenAd()->SetCanShow(false);
  BackToForeground();
  EXPECT_EQ(Shows(), 1);  // the SDK says it cannot be shown
}

TEST_F(AppOpenAdTest, ShownOnlyBeforeItExpires) {
  struct Case {
    double seconds_after_load;
    int shows;
  };
  for (const Case c : {Case{4 * 3600.0 - 1, 1}, Case{4 * 3600.0 + 1, 0}, Case{5 * 3600.0, 0}}) {
    Controller().LoadAd();
    Frame();
    ASSERT_NE(ads_->LastAppOpenAd(), nullptr);
    engine_->SetPaused(true);
    Frame(c.seconds_after_load - 1.0 / 64);  // the real time the app spent in the background
    engine_->SetPaused(false);
    Frame();
    EXPECT_EQ(Shows(), c.shows) << c.seconds_after_load;
  }
}

TEST_F(AppOpenAdTest, ClosingTheShownAdDestroysItAndLoadsTheNext) {
  Controller().LoadAd();
  Frame();
  BackToForeground();
  auto first = ads_->Records(AdKind::AppOpen).at(0);
  ads_->LastAppOpenAd()->FireClosed();  // its handler destroys the ad that is firing
  EXPECT_TRUE(first->destroyed);
  EXPECT_EQ(ads_->LoadCount(AdKind::AppOpen), 2);
  EXPECT_EQ(LogCount("Loading app open ad."), 2u);
  Frame();
  BackToForeground();
  EXPECT_EQ(ads_->Records(AdKind::AppOpen).at(1)->shows, 1);
}

TEST_F(AppOpenAdTest, AFailedLoadIsNotRetriedAndShowsNothing) {
  ads_->QueueOutcome(AdKind::AppOpen, AdOutcome::Failed());
  Controller().LoadAd();
  Frames(3);
  BackToForeground();
  EXPECT_EQ(ads_->LoadCount(AdKind::AppOpen), 1);
  EXPECT_TRUE(ads_->Records(AdKind::AppOpen).empty());
}

TEST_F(AppOpenAdTest, AControllerThatIsGoneHearsNothingAndLeavesNoAd) {
  Controller().LoadAd();
  Frame();
  auto held = ads_->Records(AdKind::AppOpen).at(0);
  InNextFrame([this] {
    Controller().LoadAd();  // a load still on its way when the controller goes
    engine::Destroy(Controller().GetGameObject());
  });
  EXPECT_TRUE(held->destroyed);
  Frame();
  ASSERT_EQ(ads_->Records(AdKind::AppOpen).size(), 2u);
  EXPECT_TRUE(ads_->Records(AdKind::AppOpen).at(1)->destroyed);  // arrived for nobody
  EXPECT_EQ(ads_->AppStateChanged().Count(), 0u);
  BackToForeground();
  // Its Instance keeps working: a new controller that loads and hears the app again.
  AppOpenAdController* again = AppOpenAdController::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ads_->AppStateChanged().Count(), 1u);
  again->LoadAd();
  Frame();
  EXPECT_EQ(ads_->LoadCount(AdKind::AppOpen), 3);
}
