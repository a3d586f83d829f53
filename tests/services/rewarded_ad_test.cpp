// Rewarded ads through the facade: load, show, reward and close; the callbacks of a request;
// three retries at most; callbacks that ask for the next ad while they run; and a facade whose
// controllers are gone.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "services/ad_test.h"
#include "services/banner_view_controller.h"
#include "services/interstitial_ad_controller.h"
#include "services/rewarded_ad_controller.h"
#include "tests/services/services_fixture.h"

using engine::sdk::AdKind;
using engine::sdk::AdOutcome;

// Drives the ad facade against the fake ad SDK and notes each callback as a line of text in
// calls_, so a test can check which callbacks ran and in what order. Request starts a load whose
// three callbacks carry a tag. By default the SDK answers on a later frame, so a test runs Frame
// before it looks for the ad, then plays the user by granting the reward or firing the close on
// the last fake ad. Records gives the SDK's side: how often each ad was shown and whether it was
// destroyed.
class RewardedAdTest : public services_tests::ServicesTest {
 protected:
  ADTest& Facade() { return *ADTest::Instance(); }
  // The lambda keeps the pointer and not a copy of the text, so the tag must outlive the request;
  // the string literals passed here do.
  ADTest::EarnRewardFunc Earn(const char* tag) {
    return [this, tag](const std::string& type, double amount) {
      calls_.push_back(std::string(tag) + " " + type + " " + std::to_string(static_cast<int>(amount)));
    };
  }
  engine::Action Note(std::string what) {
    return [this, what] { calls_.push_back(what); };
  }
  void Request(bool show, const char* tag) {
    const std::string t = tag;
    Facade().InitAndLoadRewardAdNew(show, Earn(tag), Note(t + " closed"), Note(t + " failed"));
  }
  // The records are shared and stay readable after their ad is destroyed, so the tests check the
  // end of an ad here and not on the ad object.
  std::vector<std::shared_ptr<const engine::sdk::FakeAdRecord>> Records() const {
    return ads_->Records(AdKind::Rewarded);
  }
  std::vector<std::string> calls_;
};

TEST_F(RewardedAdTest, LoadShowRewardAndClose) {
  Request(false, "a");
  EXPECT_FALSE(Facade().haveRewardAd);
  Frame();
  EXPECT_TRUE(Facade().haveRewardAd);
  EXPECT_TRUE(Facade().AdCanShow());
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "Rewarded ad loaded with response : fake response"));
  EXPECT_EQ(Records().at(0)->shows, 0);

  Facade().ShowRewardAd();
  EXPECT_EQ(Records()[0]->shows, 1);
  engine::sdk::FakeRewardedAd* ad = ads_->LastRewardedAd();
  ad->GrantReward({"coins", 10});
  EXPECT_EQ(calls_, (std::vector<std::string>{"a coins 10"}));
  EXPECT_FALSE(Facade().haveRewardAd);
  EXPECT_FALSE(Facade().AdCanShow());
  EXPECT_FALSE(Records()[0]->destroyed);  // still on screen
  ad->FireClosed();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a coins 10", "a closed"}));
  EXPECT_TRUE(Records()[0]->destroyed);
  // Three idle frames give an unwanted automatic reload time to show up in the load count.
  Frames(3);
  EXPECT_EQ(ads_->LoadCount(AdKind::Rewarded), 1);  // the caller asks for the next one
}

TEST_F(RewardedAdTest, ClosedWithoutTheRewardCallsOnlyTheCloseCallback) {
  Request(true, "a");
  Frame();
  EXPECT_EQ(Records().at(0)->shows, 1);  // shown on arrival
  ads_->LastRewardedAd()->FireClosed();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a closed"}));
  EXPECT_FALSE(Facade().haveRewardAd);
}

TEST_F(RewardedAdTest, ARequestWhileAnAdIsHeldOnlyReplacesTheCallbacks) {
  Request(false, "a");
  Frame();
  // The ad already held serves this second request: no new load starts, and the later reward
  // reaches b and not a. With show false the ad also stays off the screen.
  Request(false, "b");
  Frames(2);
  EXPECT_EQ(ads_->LoadCount(AdKind::Rewarded), 1);
  EXPECT_EQ(Records()[0]->shows, 0);
  Facade().ShowRewardAd();
  ads_->LastRewardedAd()->GrantReward({"gems", 2});
  EXPECT_EQ(calls_, (std::vector<std::string>{"b gems 2"}));
}

TEST_F(RewardedAdTest, NotReadyLogsAndCallsNothing) {
  Facade().ShowRewardAd();
  Request(false, "a");
  Frame();
  ads_->LastRewardedAd()->SetCanShow(false);
  Facade().ShowRewardAd();
  // The first error comes from showing with no ad at all, the second from an ad that has loaded
  // but says it cannot be shown. Neither case runs a callback, not even the failure one.
  EXPECT_EQ(log_.Messages(engine::LogLevel::Error),
            (std::vector<std::string>{"Rewarded ad is not ready yet.", "Rewarded ad is not ready yet."}));
  EXPECT_EQ(Records()[0]->shows, 0);
  EXPECT_TRUE(calls_.empty());
}

class RewardedRetryTest : public RewardedAdTest, public ::testing::WithParamInterface<bool> {};

// One first load and three retries make four loads and four log lines, but the caller hears of the
// failure once. The count of tries, 3 after a success, drops by one per failure and so ends at -1.
TEST_P(RewardedRetryTest, FourFailuresCallTheFailureCallbackOnceAndRetryThreeTimes) {
  // With true the SDK answers before the load call returns, so a failure is handled inside the
  // load that caused it. Both ways must give the same counts.
  ads_->SetDeliverInsideCall(GetParam());
  ads_->SetDefaultOutcome(AdKind::Rewarded, AdOutcome::Failed("No fill."));
  Request(true, "a");
  // Four loads answered a frame apart fit into six frames, with room left for a fifth that must
  // not come.
  Frames(6);
  EXPECT_EQ(calls_, (std::vector<std::string>{"a failed"}));
  EXPECT_EQ(ads_->LoadCount(AdKind::Rewarded), 4);
  EXPECT_EQ(LogCount("Rewarded ad failed to load an ad with error : code 3: No fill."), 4u);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 4u);
  EXPECT_EQ(RewardedAdController::Instance()->rewardTryNum, -1);

  ads_->SetDefaultOutcome(AdKind::Rewarded, AdOutcome::Loaded());
  // A request made after the retries ran out must still load, and its success puts the count back
  // to 3.
  Request(true, "b");
  Frames(2);
  EXPECT_EQ(RewardedAdController::Instance()->rewardTryNum, 3);
  EXPECT_EQ(Records().back()->shows, 1);  // the retry's `show` was kept
}

INSTANTIATE_TEST_SUITE_P(Delivery, RewardedRetryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideTheLoadCall" : "OnALaterFrame"; });

TEST_F(RewardedAdTest, AFailureCallbackThatAsksAgainKeepsItsNewCallbacks) {
  // The first queued failure goes to a's load and the second to b's. The third load finds the
  // queue empty and succeeds by default, which is why b's retry brings an ad.
  ads_->QueueOutcomes(AdKind::Rewarded, {AdOutcome::Failed(), AdOutcome::Failed()});
  // The failure callback runs on the first failure, before any retry. Its nested request replaces
  // the callbacks while the old failure is still being handled, and the handler must not then
  // overwrite them or start a's retry as well.
  Facade().InitAndLoadRewardAdNew(false, Earn("a"), Note("a closed"), [this] {
    calls_.push_back("a failed");
    Request(false, "b");
  });
  Frames(4);
  EXPECT_EQ(calls_, (std::vector<std::string>{"a failed", "b failed"}));
  EXPECT_EQ(ads_->LoadCount(AdKind::Rewarded), 3);  // a, b, and b's retry; a's retry gave way
  EXPECT_TRUE(Facade().haveRewardAd);
  Facade().ShowRewardAd();
  ads_->LastRewardedAd()->GrantReward({"coins", 1});
  EXPECT_EQ(calls_.back(), "b coins 1");
}

TEST_F(RewardedAdTest, TheNextAdAskedForFromTheRewardSurvivesTheCloseOfTheUsedOne) {
  Facade().InitAndLoadRewardAdNew(
      true, [this](const std::string&, double) { Request(false, "next"); }, Note("first closed"), {});
  Frame();
  // Taken before the next ad arrives, because LastRewardedAd would then return the second one.
  engine::sdk::FakeRewardedAd* used = ads_->LastRewardedAd();
  used->GrantReward();
  Frame();  // the next ad arrives while the used one is still on screen
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_TRUE(Facade().haveRewardAd);
  used->FireClosed();
  EXPECT_EQ(calls_, (std::vector<std::string>{"next closed"}));  // the callbacks in force
  // Closing the used ad may release only that ad. If the close cleared whatever the controller
  // holds, the waiting second ad would be lost.
  EXPECT_TRUE(Records()[0]->destroyed);
  EXPECT_FALSE(Records()[1]->destroyed);
  EXPECT_TRUE(Facade().haveRewardAd);
  EXPECT_TRUE(Facade().AdCanShow());
}

TEST_F(RewardedAdTest, AScriptFunctionServesAsTheRewardCallback) {
  auto earn = std::make_shared<services_tests::ScriptFunction>();
  // The values follow the parameters in order: show, the reward callback, then empty values for
  // the close and failure callbacks.
  std::vector<engine::Value> args{engine::Value(false), engine::Value(std::shared_ptr<engine::DynamicFunction>(earn)),
                                  engine::Value(), engine::Value()};
  engine::CallMethod(Facade(), "InitAndLoadRewardAdNew", args);
  Frame();
  std::vector<engine::Value> none;
  EXPECT_TRUE(engine::CallMethod(Facade(), "AdCanShow", none).AsBool());
  engine::CallMethod(Facade(), "ShowRewardAd", none);
  ads_->LastRewardedAd()->GrantReward({"coins", 25});
  ASSERT_EQ(earn->calls.size(), 1u);
  EXPECT_EQ(earn->calls[0][0].AsString(), "coins");
  EXPECT_EQ(earn->calls[0][1].AsDouble(), 25.0);
  ads_->LastRewardedAd()->FireClosed();  // no close callback given: nothing to call
}

TEST_F(RewardedAdTest, AnAdForAControllerThatIsGoneIsDestroyed) {
  // The request and the Destroy share one frame, so the controller is gone by the time the SDK
  // answers on the next. The ad that then arrives has no owner and must be destroyed, not shown,
  // even though show was true.
  InNextFrame([this] {
    Request(true, "a");
    engine::Destroy(RewardedAdController::Instance()->GetGameObject());
  });
  Frames(2);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_TRUE(Records()[0]->destroyed);
  EXPECT_EQ(Records()[0]->shows, 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(Facade().haveRewardAd);
}

TEST_F(RewardedAdTest, TheFacadeCopesWhenItsControllersAreGone) {
  for (engine::GameObject* go : {RewardedAdController::Instance()->GetGameObject(),
                                 BannerViewController::Instance()->GetGameObject(),
                                 InterstitialAdController::Instance()->GetGameObject()}) {
    engine::Destroy(go);
  }
  // Destroy takes effect at the end of a frame, so this frame must pass before the facade is used.
  // Clearing the log afterwards leaves only the facade's own warnings to count.
  Frame();
  log_.Clear();
  Request(true, "a");
  Facade().ShowRewardAd();
  EXPECT_FALSE(Facade().AdCanShow());
  Facade().InitAndShowBannerAD(0);
  Facade().CloseBannerAd();
  Facade().CreateAndLoadInterstitialAd(true);
  Frames(2);
  EXPECT_EQ(calls_, (std::vector<std::string>{"a failed"}));  // the waiting caller goes on
  // The six facade calls above give five warnings in total.
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning), 5u);
  EXPECT_EQ(ads_->LoadCount(AdKind::Rewarded) + ads_->LoadCount(AdKind::Interstitial), 0);
  EXPECT_TRUE(ads_->BannerRecords().empty());
}

// A double tap: two loads in flight, both shown as they arrive. The first one stays on screen
// (and is not destroyed) when the second arrives; each goes on its own close only.
TEST_F(RewardedAdTest, AnAdOnScreenKeepsItsSlotWhenTheNextOneArrives) {
  // Both requests come before any ad has arrived, so neither finds one held and each starts its
  // own load, unlike a request made while an ad is waiting.
  Request(true, "a");
  Request(true, "b");
  Frame();
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[0]->shows, 1);
  EXPECT_FALSE(Records()[0]->destroyed) << "the first ad is still on screen";
  // The last ad is b's, so the reward and the close below concern the second record only.
  ads_->LastRewardedAd()->GrantReward({"coins", 5});
  ads_->LastRewardedAd()->FireClosed();
  EXPECT_TRUE(Records()[1]->destroyed);
  EXPECT_FALSE(Records()[0]->destroyed);

  // Interstitials follow the same rule: two loads, two shows, and a close that ends only its own
  // ad.
  Facade().CreateAndLoadInterstitialAd(true);
  Facade().CreateAndLoadInterstitialAd(true);
  Frame();
  auto inter = ads_->Records(AdKind::Interstitial);
  ASSERT_EQ(inter.size(), 2u);
  EXPECT_EQ(inter[0]->shows, 1);
  EXPECT_EQ(inter[1]->shows, 1);
  EXPECT_FALSE(inter[0]->destroyed);
  ads_->LastInterstitialAd()->FireClosed();
  EXPECT_TRUE(inter[1]->destroyed);
  EXPECT_FALSE(inter[0]->destroyed);

  // The controllers going take what is still on screen with them.
  engine::Destroy(RewardedAdController::Instance()->GetGameObject());
  engine::Destroy(InterstitialAdController::Instance()->GetGameObject());
  Frame();
  EXPECT_TRUE(Records()[0]->destroyed);
  EXPECT_TRUE(inter[0]->destroyed);
}
