#pragma once
// The remote-configuration values the scripts tune the games with: the built-in defaults are
// registered with the cloud client, the current values fetched and activated, and typed getters
// answer with the value in force or the getter's fallback.
//
// On Android and iOS a getter gives the activated value when there is one, else the registered
// default once the registration has finished, else its fallback. On other platforms it always
// gives the fallback, and CheckRemoteConfigData does nothing.

#include <cstdint>
#include <string>

#include "engine/reflect/object.h"
#include "engine/sdk/cloud_client.h"

// The store pages behind "url" and "newgame": settings the app may change at start-up.
struct RemoteConfigSettings {
  std::string appStoreUrl = "https://store.example.com/apps/cardgames";
  std::string newGameStoreUrl = "https://store.example.com/apps/cardgames-second";
};

class RemoteConfigInfo : public engine::Object {
 public:
  RemoteConfigInfo() = default;

  // The single instance of this run, made on first use.
  static RemoteConfigInfo* Instance();
  static RemoteConfigSettings& Settings();

  // Android and iOS: registers the defaults, then (once registered) fetches.
  void CheckRemoteConfigData();
  // Fetches with a cache age of zero; the outcome is logged by FetchComplete.
  void FetchDataAsync();

  std::int64_t GetRemoteConfigLongValue(const std::string& key, std::int64_t defaultValue);
  std::string GetRemoteConfigStrValue(const std::string& key, const std::string& defaultValue);

  std::int64_t GetDailyCollectBonusTime();
  std::int64_t GetDailyRewardCount();
  std::int64_t GetLuckTicket();
  std::int64_t GetOfflineGameCost();
  std::int64_t GetOfflineLostPenalty();
  std::int64_t GetOfflineWinReward();
  std::int64_t GetOnLineAIId();
  std::int64_t GetOffLineAIId();
  std::int64_t GetOnlineGameCost();
  std::int64_t GetOnlineLostPenalty();
  std::int64_t GetOnlineTime();
  std::int64_t GetOnlineWinReward();
  std::int64_t GetRewardAdsProbability();
  std::int64_t GetWinRewardMultipler();
  std::int64_t GetWatchRewardAdCoins();
  std::int64_t GetNewGameFlag();
  std::string GetNewGameUrl();
  std::string GetNewGame();

  // Open the store pages given by GetNewGameUrl() and GetNewGame() (http and https links only).
  void UpdateApp();
  void OpenNewGameUrl();

  // The registered defaults, in registration order (the store pages and version as now set).
  static engine::sdk::RemoteDefaults Defaults();

 protected:
  bool isCloudServicesInitialized = false;

 private:
  void FetchComplete(engine::sdk::TaskStatus task);
};

// The platform's date-and-time text used in the fetch log lines: local time, "YYYY-MM-DD hh:mm:ss".
std::string FormatFetchTime(engine::sdk::SystemTime time);
