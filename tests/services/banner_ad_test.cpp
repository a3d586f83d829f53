// The banner: sizes by number, a held view keeps its size, shown at once and again when loaded,
// and five retries in a row at most, even with an SDK that fails inside the load call.

#include <gtest/gtest.h>

#include "services/ad_test.h"
#include "services/banner_view_controller.h"
#include "tests/services/services_fixture.h"

using engine::sdk::AdKind;
using engine::sdk::AdOutcome;
using engine::sdk::AdPosition;
using engine::sdk::AdSize;

// Drives the banner through the ADTest facade and checks the records kept by the fake SDK. A
// record is shared, so it can still be read after its view has been destroyed.
class BannerAdTest : public services_tests::ServicesTest {
 protected:
  ADTest& Ads() { return *ADTest::Instance(); }
  std::shared_ptr<const engine::sdk::FakeBannerRecord> LastRecord() const {
    auto records = ads_->BannerRecords();
    return records.empty() ? nullptr : records.back();
  }
};

TEST_F(BannerAdTest, EachSizeNumberMakesItsViewAtTheTop) {
  struct Case {
    int type;
    AdSize size;
  };
  // Numbers 0 to 4 each have a size of their own; 9 and -1 stand for the unknown ones, which get
  // the size of 0.
  const Case cases[] = {{0, AdSize::Of(320, 50)},  {1, AdSize::Of(300, 250)}, {2, AdSize::Of(468, 60)},
                        {3, AdSize::Of(728, 90)},  {4, AdSize::FullWidth()},  {9, AdSize::Of(320, 50)},
                        {-1, AdSize::Of(320, 50)}};
  for (const auto& c : cases) {
    Ads().InitAndShowBannerAD(c.type);
    auto record = LastRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size, c.size) << c.type;
    EXPECT_EQ(record->position, AdPosition::Top);
    EXPECT_EQ(record->unit_id, BannerViewController::Instance()->_adUnitId);
    // The number is kept as it was asked for, even when the size falls back: 9 stays 9 on a 320 x
    // 50 view.
    EXPECT_EQ(BannerViewController::Instance()->bannerType, c.type);
    // Without the close, the next number would only reload the held view at its old size.
    Ads().CloseBannerAd();
    EXPECT_TRUE(record->destroyed) << c.type;
  }
}

TEST_F(BannerAdTest, AHeldViewKeepsItsSizeUntilClosed) {
  Ads().InitAndShowBannerAD(4);
  Frame();
  Ads().InitAndShowBannerAD(2);
  ASSERT_EQ(ads_->BannerRecords().size(), 1u);
  EXPECT_EQ(LastRecord()->size, AdSize::FullWidth());
  EXPECT_EQ(LastRecord()->loads, 2);  // reloaded at its own size
  Ads().CloseBannerAd();
  Ads().InitAndShowBannerAD(2);
  ASSERT_EQ(ads_->BannerRecords().size(), 2u);
  EXPECT_EQ(LastRecord()->size, AdSize::Of(468, 60));
  EXPECT_EQ(LastRecord()->position, AdPosition::Top);
}

TEST_F(BannerAdTest, ShownAtOnceAndAgainWhenLoaded) {
  Ads().InitAndShowBannerAD(0);
  EXPECT_EQ(LastRecord()->shows, 1);  // before the load has finished
  EXPECT_TRUE(LastRecord()->visible);
  // Hidden while the load is still on its way, so the second show can only come from the load
  // finishing.
  BannerViewController::Instance()->HideAd();
  EXPECT_FALSE(LastRecord()->visible);
  Frame();
  EXPECT_EQ(LastRecord()->shows, 2);
  EXPECT_TRUE(LastRecord()->visible);
}

// The parameter says whether the fake SDK reports a load inside the load call or on a later frame.
// Inside the call, each retry starts before the failed load has returned.
class BannerRetryTest : public BannerAdTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BannerRetryTest, SixFailuresInARowRetryFiveTimesThenASuccessRestoresTheCount) {
  ads_->SetDeliverInsideCall(GetParam());
  // One first load and five retries use up all six failures, and the count goes from 5 down to -1.
  for (int i = 0; i < 6; ++i) ads_->QueueOutcome(AdKind::Banner, AdOutcome::Failed());
  Ads().InitAndShowBannerAD(0);
  // More frames than six loads need, so a seventh would show up in the count.
  Frames(10);
  BannerViewController& banner = *BannerViewController::Instance();
  EXPECT_EQ(LastRecord()->loads, 6);
  EXPECT_EQ(banner.bannerTryNum, -1);
  // A spent count stops retries but not a new request. It reuses the held view, so its loads go
  // from 6 to 7, and the success sets the count back to 5.
  Ads().InitAndShowBannerAD(0);  // the default outcome: loaded
  Frames(2);
  EXPECT_EQ(LastRecord()->loads, 7);
  EXPECT_EQ(banner.bannerTryNum, 5);
  EXPECT_EQ(ads_->BannerRecords().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Delivery, BannerRetryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideTheLoadCall" : "OnALaterFrame"; });

TEST_F(BannerAdTest, EventsOfAClosedViewOrAGoneControllerChangeNothing) {
  Ads().InitAndShowBannerAD(0);
  Ads().CloseBannerAd();
  Frame();  // the load of the closed view comes to nothing
  EXPECT_EQ(ads_->BannerRecords().size(), 1u);
  EXPECT_EQ(ads_->LastBanner(), nullptr);

  // Request and destruction share one frame, so the load's result arrives after the controller has
  // gone. The single show is the immediate one made by the request.
  InNextFrame([this] {
    Ads().InitAndShowBannerAD(0);
    engine::Destroy(BannerViewController::Instance()->GetGameObject());
  });
  auto record = LastRecord();
  Frames(2);
  EXPECT_TRUE(record->destroyed);
  EXPECT_EQ(record->shows, 1);
  Ads().InitAndShowBannerAD(0);  // the facade copes with a controller that is gone
  // One record from each half of the test: the last request made no view and only logged a
  // warning.
  EXPECT_EQ(ads_->BannerRecords().size(), 2u);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "BannerViewController"));
}
