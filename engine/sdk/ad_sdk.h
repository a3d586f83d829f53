#pragma once
// The mobile advertising SDK: app-open, interstitial and rewarded ads (full-screen), banner
// views, and the app's moves to the foreground and background.
//
// Delivery: load callbacks, events and the app-state notification run on the main thread on a
// later frame (through engine::sdk::Dispatch), never inside the call that asked. A load calls
// back exactly once, with an ad, an error, or (rarely) neither.
//
// Ownership: a loaded ad or a created banner view belongs to the caller (std::unique_ptr).
// Destroy() releases it in the SDK; dropping the object does the same. After either, none of its
// events fire. An ad may be destroyed by a handler of one of its own events: implementations fire
// an event from a copy of its handler list and touch nothing of the ad afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/callback.h"
#include "engine/reflect/object.h"

namespace engine::sdk {

// An ad request without keywords or targeting.
struct AdRequest {};

struct AdError {
  int code = 0;
  std::string message;
  // "code 3: No fill." - the text to log.
  std::string ToString() const;
};

// A paid event: the estimated earnings of an impression.
struct AdValue {
  std::int64_t value_micros = 0;
  std::string currency_code;
  int precision = 0;
};

struct Reward {
  std::string type;
  double amount = 0;
};

// A banner size. `full_width` is the smart size: the width of the screen, at the height the SDK
// picks for it.
struct AdSize {
  int width = 0;
  int height = 0;
  bool full_width = false;

  static AdSize Of(int w, int h) { return AdSize{w, h, false}; }
  static AdSize FullWidth() { return AdSize{0, 0, true}; }
  friend bool operator==(const AdSize&, const AdSize&) = default;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
enum class AppState { Foreground, Background };

class FullScreenAd : public Object {
 public:
  virtual bool CanShow() const = 0;
  virtual void Destroy() = 0;
  virtual std::string ResponseInfo() const = 0;

  Event<AdValue> Paid;
  Event<> ImpressionRecorded;
  Event<> Clicked;
  Event<> FullScreenOpened;
  Event<> FullScreenClosed;
  Event<AdError> FullScreenFailed;

 protected:
  // Fires `e` from a copy of its handlers (a handler may destroy this ad).
  template <class... A>
  static void Emit(const Event<A...>& e, const A&... args) {
    Event<A...> copy = e;
    copy.Invoke(args...);
  }
};

class AppOpenAd : public FullScreenAd {
 public:
  virtual void Show() = 0;
};

class InterstitialAd : public FullScreenAd {
 public:
  virtual void Show() = 0;
};

class RewardedAd : public FullScreenAd {
 public:
  // `on_reward` runs when the user has earned the reward (before the ad closes).
  virtual void Show(std::function<void(const Reward&)> on_reward) = 0;
};

class BannerView : public Object {
 public:
  virtual void Load(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  virtual std::string ResponseInfo() const = 0;

  Event<> Loaded;
  Event<AdError> LoadFailed;
  Event<AdValue> Paid;
  Event<> ImpressionRecorded;
  Event<> Clicked;
  Event<> FullScreenOpened;
  Event<> FullScreenClosed;

 protected:
  template <class... A>
  static void Emit(const Event<A...>& e, const A&... args) {
    Event<A...> copy = e;
    copy.Invoke(args...);
  }
};

template <class Ad>
using AdLoadCallback = std::function<void(std::unique_ptr<Ad> ad, std::optional<AdError> error)>;

class AdSdk {
 public:
  AdSdk();
  virtual ~AdSdk();
  AdSdk(const AdSdk&) = delete;
  AdSdk& operator=(const AdSdk&) = delete;

  virtual void LoadAppOpenAd(const std::string& unit_id, const AdRequest& request,
                             AdLoadCallback<AppOpenAd> done) = 0;
  virtual void LoadInterstitialAd(const std::string& unit_id, const AdRequest& request,
                                  AdLoadCallback<InterstitialAd> done) = 0;
  virtual void LoadRewardedAd(const std::string& unit_id, const AdRequest& request,
                              AdLoadCallback<RewardedAd> done) = 0;
  virtual std::unique_ptr<BannerView> CreateBannerView(const std::string& unit_id, AdSize size,
                                                       AdPosition position) = 0;

  // The app's moves to the foreground and background, from the engine's pause events (paused:
  // background, resumed: foreground), one frame after the engine reports them. Needs a running
  // engine when first asked for in a run.
  Event<AppState>& AppStateChanged();

 private:
  struct Relay;
  std::shared_ptr<Relay> relay_;
};

// The SDK in use: the one set last, or the desktop test-ad SDK when none was set.
AdSdk& Ads();
// Replaces the SDK in use (null: back to the desktop one). Tests install a fake here.
void SetAdSdk(std::unique_ptr<AdSdk> sdk);

}  // namespace engine::sdk
