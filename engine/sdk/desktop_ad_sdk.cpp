/*
 * Plays test ads by timer. A load posts a delayed action that builds the ad and hands its
 * ownership to the caller; showing it posts further actions for the opening, the reward and the
 * close. These actions refer to the ad through a Ref and look it up again before each event.
 * Banner views are returned at once and only their Loaded event is delayed, while showing and
 * hiding act on the scene picture immediately.
 */
#include "engine/sdk/desktop_ad_sdk.h"

#include "engine/core/log.h"
#include "engine/sdk/dispatch.h"
#include "engine/sdk/scene_banner.h"

namespace engine::sdk {

namespace {

// Common part of the three full-screen ads; Base supplies the interface and the events. An ad is
// good for one showing: shown_ never goes back to false.
template <class Base>
class TestAd : public Base {
 public:
  TestAd(std::string kind, std::string unit_id) : kind_(std::move(kind)), unit_id_(std::move(unit_id)) {}

  bool CanShow() const override { return !shown_ && !destroyed_; }
  void Destroy() override { destroyed_ = true; }
  std::string ResponseInfo() const override { return "test " + kind_ + " ad (unit " + unit_id_ + ")"; }

 protected:
  // Plays the ad: opened and impression on the next frame, then after a while the reward (when
  // given) and the close. Each step checks that the ad still exists: a handler may destroy it.
  void Play(std::function<void(const Reward&)> on_reward) {
    if (destroyed_ || shown_) {
      Log::Warning("Test ads: the " + kind_ + " ad of unit '" + unit_id_ + "' cannot be shown again.");
      return;
    }
    shown_ = true;
    Log::Info("Test ads: showing the " + kind_ + " ad of unit '" + unit_id_ + "'.");
    Ref<TestAd> self(this);
    // Gives null both when the object is gone and when Destroy was called on an object its owner
    // still holds. Ask again before each event instead of keeping the pointer.
    auto live = [self]() -> TestAd* {
      TestAd* ad = self.Get();
      return ad && !ad->destroyed_ ? ad : nullptr;
    };
    Dispatch([live] {
      if (TestAd* ad = live()) Base::Emit(ad->FullScreenOpened);
      if (TestAd* ad = live()) Base::Emit(ad->ImpressionRecorded);
    });
    Dispatch(
        [live, on_reward = std::move(on_reward)] {
          // The reward comes before the close. If its callback destroys the ad, the next check
          // fails and FullScreenClosed does not fire.
          if (on_reward && live()) on_reward(Reward{DesktopAdSdk::kRewardType, DesktopAdSdk::kRewardAmount});
          if (TestAd* ad = live()) Base::Emit(ad->FullScreenClosed);
        },
        DesktopAdSdk::kShowSeconds);
  }

 private:
  std::string kind_;
  std::string unit_id_;
  bool shown_ = false;
  bool destroyed_ = false;
};

class TestAppOpenAd : public TestAd<AppOpenAd> {
 public:
  using TestAd::TestAd;
  // The empty function makes Play skip the reward step.
  void Show() override { Play({}); }
};

class TestInterstitialAd : public TestAd<InterstitialAd> {
 public:
  using TestAd::TestAd;
  void Show() override { Play({}); }
};

class TestRewardedAd : public TestAd<RewardedAd> {
 public:
  using TestAd::TestAd;
  void Show(std::function<void(const Reward&)> on_reward) override { Play(std::move(on_reward)); }
};

// Repeated Show or Hide calls do nothing, and once destroyed_ is set the view cannot load or be
// shown again.
class TestBannerView : public BannerView {
 public:
  TestBannerView(std::string unit_id, AdSize size, AdPosition position)
      : unit_id_(std::move(unit_id)), size_(size), position_(position) {}

  void Load(const AdRequest&) override {
    if (destroyed_) return;
    Ref<TestBannerView> self(this);
    // Each Load call posts its own Loaded event, so two calls give two events, whether or not the
    // banner is visible.
    Dispatch(
        [self] {
          TestBannerView* view = self.Get();
          if (view && !view->destroyed_) Emit(view->Loaded);
        },
        DesktopAdSdk::kLoadSeconds);
  }
  void Show() override {
    if (destroyed_ || visible_) return;
    visible_ = true;
    Log::Info("Test ads: showing the banner of unit '" + unit_id_ + "' (" + SizeText() + ").");
    picture_.Show(size_, position_);
  }
  void Hide() override {
    if (destroyed_ || !visible_) return;
    visible_ = false;
    Log::Info("Test ads: hiding the banner of unit '" + unit_id_ + "'.");
    picture_.Hide();
  }
  void Destroy() override {
    destroyed_ = true;
    // Calls the picture directly, because the view's own Hide returns early once destroyed_ is
    // set.
    picture_.Hide();
  }
  std::string ResponseInfo() const override { return "test banner (unit " + unit_id_ + ")"; }

 private:
  std::string SizeText() const {
    if (size_.full_width) return "full width";
    return std::to_string(size_.width) + " by " + std::to_string(size_.height);
  }

  std::string unit_id_;
  AdSize size_;
  AdPosition position_;
  bool visible_ = false;
  bool destroyed_ = false;
  SceneBanner picture_;  // in the scene while shown
};

template <class Test, class Ad>
void LoadTestAd(const char* kind, const std::string& unit_id, AdLoadCallback<Ad> done) {
  // The ad is built only when the delay has passed, so an action dropped from the queue leaves no
  // ad behind. The unit id is captured by copy since the caller's string may be gone by then; kind
  // is a plain pointer and must be a literal. The error is empty on this path.
  Dispatch(
      [kind, unit_id, done = std::move(done)] {
        if (done) done(std::make_unique<Test>(kind, unit_id), std::nullopt);
      },
      DesktopAdSdk::kLoadSeconds);
}

}  // namespace

void DesktopAdSdk::LoadAppOpenAd(const std::string& unit_id, const AdRequest&, AdLoadCallback<AppOpenAd> done) {
  LoadTestAd<TestAppOpenAd, AppOpenAd>("app open", unit_id, std::move(done));
}

void DesktopAdSdk::LoadInterstitialAd(const std::string& unit_id, const AdRequest&,
                                      AdLoadCallback<InterstitialAd> done) {
  LoadTestAd<TestInterstitialAd, InterstitialAd>("interstitial", unit_id, std::move(done));
}

void DesktopAdSdk::LoadRewardedAd(const std::string& unit_id, const AdRequest&, AdLoadCallback<RewardedAd> done) {
  LoadTestAd<TestRewardedAd, RewardedAd>("rewarded", unit_id, std::move(done));
}

std::unique_ptr<BannerView> DesktopAdSdk::CreateBannerView(const std::string& unit_id, AdSize size,
                                                           AdPosition position) {
  return std::make_unique<TestBannerView>(unit_id, size, position);
}

}  // namespace engine::sdk
