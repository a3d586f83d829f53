#pragma once
// An ad SDK that tests script. Each load takes the next queued outcome of its kind (or the
// kind's default, a loaded ad) and delivers it on the next frame; banner loads do the same with
// the banner outcomes and fire Loaded or LoadFailed. The ads it hands out can be told whether
// they can be shown, and their events are fired by the test through hooks, at once (the test
// plays the platform). Records of every ad and banner view outlive the objects.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sdk/ad_sdk.h"

namespace engine::sdk {

enum class AdKind { AppOpen, Banner, Interstitial, Rewarded };

struct AdOutcome {
  enum class Kind { Ad, Error, Nothing };
  Kind kind = Kind::Ad;
  AdError error;

  static AdOutcome Loaded() { return {}; }
  static AdOutcome Failed(std::string message = "No fill.", int code = 3) {
    return AdOutcome{Kind::Error, AdError{code, std::move(message)}};
  }
  // Neither an ad nor an error.
  static AdOutcome Empty() { return AdOutcome{Kind::Nothing, {}}; }
};

struct FakeAdRecord {
  AdKind kind = AdKind::AppOpen;
  std::string unit_id;
  int shows = 0;
  bool destroyed = false;  // Destroy() was called, or the object was dropped
};

struct FakeBannerRecord {
  std::string unit_id;
  AdSize size;
  AdPosition position = AdPosition::Top;
  int loads = 0;
  int shows = 0;
  int hides = 0;
  bool visible = false;
  bool destroyed = false;
};

namespace detail {
struct FakeAdState;
}

template <class Base>
class FakeFullScreenAd : public Base {
 public:
  explicit FakeFullScreenAd(std::shared_ptr<FakeAdRecord> record) : record_(std::move(record)) {}
  ~FakeFullScreenAd() override { record_->destroyed = true; }

  bool CanShow() const override { return can_show_ && !record_->destroyed; }
  void Destroy() override { record_->destroyed = true; }
  std::string ResponseInfo() const override { return "fake response (unit " + record_->unit_id + ")"; }

  void SetCanShow(bool on) { can_show_ = on; }
  const FakeAdRecord& Record() const { return *record_; }

  // Hooks; an ad that was destroyed fires nothing.
  void FirePaid(AdValue value = {}) { Fire(this->Paid, value); }
  void FireImpression() { Fire(this->ImpressionRecorded); }
  void FireClicked() { Fire(this->Clicked); }
  void FireOpened() { Fire(this->FullScreenOpened); }
  void FireClosed() { Fire(this->FullScreenClosed); }
  void FireFailedToShow(AdError error = {0, "Failed to show."}) { Fire(this->FullScreenFailed, error); }

 protected:
  template <class... A>
  void Fire(const Event<A...>& e, const A&... args) {
    if (record_->destroyed) return;
    Base::Emit(e, args...);  // the ad may be gone after this
  }
  std::shared_ptr<FakeAdRecord> record_;
  bool can_show_ = true;
};

class FakeAppOpenAd : public FakeFullScreenAd<AppOpenAd> {
 public:
  using FakeFullScreenAd::FakeFullScreenAd;
  void Show() override { ++record_->shows; }
};

class FakeInterstitialAd : public FakeFullScreenAd<InterstitialAd> {
 public:
  using FakeFullScreenAd::FakeFullScreenAd;
  void Show() override { ++record_->shows; }
};

class FakeRewardedAd : public FakeFullScreenAd<RewardedAd> {
 public:
  using FakeFullScreenAd::FakeFullScreenAd;
  void Show(std::function<void(const Reward&)> on_reward) override {
    ++record_->shows;
    on_reward_ = std::move(on_reward);
  }
  // Calls the reward callback of the last Show (the user earned the reward).
  void GrantReward(Reward reward = {"coins", 10}) {
    if (record_->destroyed || !on_reward_) return;
    auto callback = on_reward_;  // may destroy this ad
    callback(reward);
  }

 private:
  std::function<void(const Reward&)> on_reward_;
};

class FakeBannerView : public BannerView {
 public:
  FakeBannerView(std::shared_ptr<FakeBannerRecord> record, std::shared_ptr<detail::FakeAdState> state)
      : record_(std::move(record)), state_(std::move(state)) {}
  ~FakeBannerView() override { record_->destroyed = true; }

  void Load(const AdRequest& request) override;
  void Show() override;
  void Hide() override;
  void Destroy() override { record_->destroyed = true; }
  std::string ResponseInfo() const override { return "fake banner response (unit " + record_->unit_id + ")"; }

  const FakeBannerRecord& Record() const { return *record_; }

  // Hooks, fired at once; a destroyed view fires nothing.
  void FireLoaded();
  void FireLoadFailed(AdError error = {3, "No fill."});
  void FirePaid(AdValue value = {});
  void FireImpression();
  void FireClicked();

 private:
  std::shared_ptr<FakeBannerRecord> record_;
  std::shared_ptr<detail::FakeAdState> state_;
};

class FakeAdSdk : public AdSdk {
 public:
  FakeAdSdk();
  ~FakeAdSdk() override;

  void LoadAppOpenAd(const std::string& unit_id, const AdRequest& request, AdLoadCallback<AppOpenAd> done) override;
  void LoadInterstitialAd(const std::string& unit_id, const AdRequest& request,
                          AdLoadCallback<InterstitialAd> done) override;
  void LoadRewardedAd(const std::string& unit_id, const AdRequest& request, AdLoadCallback<RewardedAd> done) override;
  std::unique_ptr<BannerView> CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) override;

  // Outcomes of the next loads of a kind, in order; when none is queued, the kind's default.
  void QueueOutcome(AdKind kind, AdOutcome outcome);
  void QueueOutcomes(AdKind kind, std::initializer_list<AdOutcome> outcomes);
  void SetDefaultOutcome(AdKind kind, AdOutcome outcome);
  // A misbehaving SDK that calls back inside the load call (to test that callers cope).
  void SetDeliverInsideCall(bool on);

  // Loads asked for, per kind (banner: view loads), with their unit ids.
  int LoadCount(AdKind kind) const;
  std::vector<std::string> LoadUnitIds(AdKind kind) const;

  // Records of every full-screen ad handed out (or on its way), oldest first.
  std::vector<std::shared_ptr<const FakeAdRecord>> Records(AdKind kind) const;
  std::vector<std::shared_ptr<const FakeBannerRecord>> BannerRecords() const;

  // The latest ad or view of a kind while it still exists, else none.
  FakeAppOpenAd* LastAppOpenAd() const;
  FakeInterstitialAd* LastInterstitialAd() const;
  FakeRewardedAd* LastRewardedAd() const;
  FakeBannerView* LastBanner() const;

 private:
  std::shared_ptr<detail::FakeAdState> state_;
};

}  // namespace engine::sdk
