// Interstitials: show on request, retries that never show and share one count, and every ad that
// is replaced, dropped or done with destroyed.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "services/ad_test.h"
#include "services/interstitial_ad_controller.h"
#include "tests/services/services_fixture.h"

using engine::sdk::AdKind;
using engine::sdk::AdOutcome;

class InterstitialAdTest : public services_tests::ServicesTest {
 protected:
  ADTest& Facade() { return *ADTest::Instance(); }
  std::vector<std::shared_ptr<const engine::sdk::FakeAdRecord>> Records() const {
    return ads_->Records(AdKind::Interstitial);
  }
};

TEST_F(InterstitialAdTest, RetriesNeverShowAndTheAdWaitsForTheNextShowingRequest) {
  ads_->QueueOutcomes(AdKind::Interstitial, {AdOutcome::Failed(), AdOutcome::Failed()});
  Facade().CreateAndLoadInterstitialAd(true);
  Frames(4);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 3);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0]->shows, 0);
  EXPECT_EQ(InterstitialAdController::interTryNum.Get(), 3);  // restored by the success

  Facade().CreateAndLoadInterstitialAd(true);  // shows the held one at once, and loads another
  EXPECT_EQ(Records()[0]->shows, 1);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 4);
  Frame();
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1]->shows, 1);  // shown on arrival
}

TEST_F(InterstitialAdTest, FailuresAreRetriedThreeTimesOnOneCountForTheWholeApp) {
  ads_->SetDefaultOutcome(AdKind::Interstitial, AdOutcome::Failed());
  Facade().CreateAndLoadInterstitialAd(false);
  Frames(6);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 4);
  EXPECT_EQ(InterstitialAdController::interTryNum.Get(), -1);
  Facade().CreateAndLoadInterstitialAd(false);  // the count is spent: no retry until a success
  Frames(3);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 5);
}

TEST_F(InterstitialAdTest, ALoadWithNeitherAdNorErrorChangesNothing) {
  Facade().CreateAndLoadInterstitialAd(false);
  Frame();
  ads_->QueueOutcome(AdKind::Interstitial, AdOutcome::Empty());
  Facade().CreateAndLoadInterstitialAd(false);
  Frames(3);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 2);
  EXPECT_NE(ads_->LastInterstitialAd(), nullptr);
  EXPECT_FALSE(Records()[0]->destroyed);
}

TEST_F(InterstitialAdTest, ReplacedDroppedAndFinishedAdsAreDestroyed) {
  Facade().CreateAndLoadInterstitialAd(false);
  Frame();
  Facade().CreateAndLoadInterstitialAd(false);
  Frame();
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_TRUE(Records()[0]->destroyed);  // replaced
  EXPECT_FALSE(Records()[1]->destroyed);

  ads_->QueueOutcome(AdKind::Interstitial, AdOutcome::Failed());
  Facade().CreateAndLoadInterstitialAd(false);
  Frame();
  EXPECT_TRUE(Records()[1]->destroyed);  // dropped by the failure
  Frame();                               // the retry brings a new one
  ASSERT_EQ(Records().size(), 3u);

  InterstitialAdController::Instance()->ShowAd();
  engine::sdk::FakeInterstitialAd* shown = ads_->LastInterstitialAd();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(Records()[2]->shows, 1);
  EXPECT_FALSE(Records()[2]->destroyed);  // on screen until it closes
  InterstitialAdController::Instance()->ShowAd();
  EXPECT_EQ(Records()[2]->shows, 1);  // forgotten once shown: nothing to show
  shown->FireClosed();
  EXPECT_TRUE(Records()[2]->destroyed);
  Frames(3);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 4);  // nothing reloads after a showing
}

TEST_F(InterstitialAdTest, AnAdThatArrivesAfterTheControllerWentIsDestroyed) {
  InNextFrame([this] {
    Facade().CreateAndLoadInterstitialAd(true);
    engine::Destroy(InterstitialAdController::Instance()->GetGameObject());
  });
  Frames(2);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_TRUE(Records()[0]->destroyed);
  EXPECT_EQ(Records()[0]->shows, 0);
  Facade().CreateAndLoadInterstitialAd(true);
  EXPECT_EQ(ads_->LoadCount(AdKind::Interstitial), 1);
}
