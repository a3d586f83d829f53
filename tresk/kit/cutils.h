#pragma once
// The kit's preference and time utilities (docs/tresk-kit.md, "Preferences and time").
//
// Decimal numbers are stored as text in the shortest form that reads back to the same double,
// with a '.' whatever the machine's locale; on reading, a ',' written by an older build in a
// comma locale is accepted as well.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace tresk {

// Addresses the kit uses; the app may replace them at start-up.
struct KitSettings {
  // The remote JSON text the fader's routine fetches (plain HTTP).
  std::string remoteInfoUrl = "http://config.example.com/tresk/info.json";
  // The app store's details page, followed by a package id.
  std::string storeDetailsPrefix = "https://store.example.com/apps/details?id=";
  // The social network's page link, followed by a page id.
  std::string socialPagePrefix = "https://social.example.com/";
};

class CUtils {
 public:
  static KitSettings& Settings();

  static void SetBool(std::string_view key, bool value);
  static bool GetBool(std::string_view key, bool defaultValue = false);
  static void SetDouble(std::string_view key, double value);
  static double GetDouble(std::string_view key, double defaultValue);
  static double GetDouble(std::string_view key) { return GetDouble(key, 0); }
  static std::string DoubleToString(double target);
  // 0 for an empty text; text that is no number logs a warning and gives 0.
  static double StringToDouble(std::string_view target);
  // The same, telling whether the text was a number (an empty text is not).
  static bool TryParseDouble(std::string_view text, double* out);

  static void SetRemoveAds(bool value);
  static bool IsAdsRemoved();
  static void SetBuyItem();
  static bool IsBuyItem();
  static void SetRateGame();
  static bool IsGameRated();
  static void SetLikeFbPage(std::string_view id);
  static bool IsLikedFbPage(std::string_view id);

  static void OpenStore();
  static void OpenStore(std::string_view id);
  static void LikeFacebookPage(std::string_view faceID);

  // Local wall-clock time now, counted from 1970-01-01 00:00:00 as if it were UTC.
  static double GetCurrentTime();
  static double GetCurrentTimeInDays();
  static double GetCurrentTimeInMills();

  static void SetActionTime(std::string_view action);
  static void SetActionTime(std::string_view action, double time);
  static double GetActionTime(std::string_view action);
  static double GetActionDeltaTime(std::string_view action);
  static bool IsActionAvailable(std::string_view action, int time, bool availableFirstTime = true);

  // An element at a uniformly random index (the engine's shared generator). An empty array logs
  // an error and gives a default value.
  template <class T>
  static T GetRandom(const std::vector<T>& arr) {
    if (arr.empty()) {
      engine::Log::Error("CUtils.GetRandom: the array is empty; nothing to choose from.");
      return T{};
    }
    return arr[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(arr.size())))];
  }

  // With the fader, ScreenFader.instance fades out and then loads; without, loads at once.
  static void LoadScene(int sceneIndex, bool useScreenFader = false);
  static void ReloadScene(bool useScreenFader = false);

  static void ShowInterstitialAd() {}
  static void ShowBannerAd() {}
  static void CloseBannerAd() {}
};

}  // namespace tresk
