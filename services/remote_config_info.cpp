/*
 * Supplies game settings from the cloud client. CheckRemoteConfigData registers the table from
 * Defaults, its completion starts FetchDataAsync, and the result goes to FetchComplete, which
 * activates a successful fetch. The getters take no part in that chain: they ask the client at
 * each call, so their answers can change once activation finishes. Keys are plain strings repeated
 * in Defaults and in the getters, and both spellings have to agree for a registered default to be
 * found.
 */
#include "services/remote_config_info.h"

#include <chrono>
#include <ctime>
#include <memory>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace {
using engine::sdk::Cloud;
using engine::sdk::RemoteValue;

bool OnMobile() { return engine::Application::IsMobilePlatform(); }

// Numbers are registered as 32-bit integers.
RemoteValue Int32(std::int32_t v) { return RemoteValue(std::in_place_type<std::int64_t>, v); }
}  // namespace

// Whole seconds only. For a four-digit year the text takes 19 characters and a terminator, which
// fits the 32-byte buffer.
std::string FormatFetchTime(engine::sdk::SystemTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // Fills the caller's own tm, unlike localtime, which may share one static buffer between calls.
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

RemoteConfigInfo* RemoteConfigInfo::Instance() {
  static std::unique_ptr<RemoteConfigInfo> instance;
  static std::uint64_t epoch = 0;
  // A new engine run replaces the object, so a pointer from Instance must not be kept across runs;
  // the callbacks below hold an engine::Ref and check it instead.
  if (!instance || epoch != engine::Engine::Epoch()) {
    instance = std::make_unique<RemoteConfigInfo>();
    epoch = engine::Engine::Epoch();
  }
  return instance.get();
}

RemoteConfigSettings& RemoteConfigInfo::Settings() {
  // Not tied to the epoch: a changed store page stays in force for later runs in the same process.
  static RemoteConfigSettings settings;
  return settings;
}

engine::sdk::RemoteDefaults RemoteConfigInfo::Defaults() {
  // Built afresh at each call, but handed to the client only by CheckRemoteConfigData. A store
  // page changed after that call alters the getter's fallback, not the default already registered.
  return {
      {"ColletBonusTime", Int32(20)},
      {"DailyLoginReward", Int32(300)},
      {"LuckTicket", Int32(300)},
      {"OffLineAIId", Int32(1002)},
      {"OfflineGameCost", Int32(100)},
      {"offlineLostPenalty", Int32(100)},
      {"OfflinwWindReward", Int32(100)},
      {"OnlineAIId", Int32(1002)},
      {"OnlineGameCost", Int32(100)},
      {"onlineLostPenalty", Int32(100)},
      {"OnlineTime", Int32(900)},
      {"OnlineWinReward", Int32(200)},
      {"RewardAdsProbability", Int32(50)},
      {"rewardMultiplier", Int32(3)},
      {"url", RemoteValue(Settings().appStoreUrl)},
      {"VersionCode", RemoteValue(engine::Application::Version())},
      {"watchRewardAdCoins", Int32(200)},
      {"newgame", RemoteValue(Settings().newGameStoreUrl)},
      {"newgameFlag", Int32(0)},
  };
}

void RemoteConfigInfo::CheckRemoteConfigData() {
  if (!OnMobile()) return;
  engine::Ref<RemoteConfigInfo> self(this);
  // Registering first gives the getters defaults to answer with while the fetch runs or if it
  // fails.
  Cloud().SetDefaults(Defaults(), [self] {
    RemoteConfigInfo* info = self.Get();
    if (!info) return;
    info->isCloudServicesInitialized = true;
    info->FetchDataAsync();
  });
}

void RemoteConfigInfo::FetchDataAsync() {
  engine::Ref<RemoteConfigInfo> self(this);
  // Zero age asks for fresh values even if some were fetched a moment ago; the client can still
  // refuse, which FetchComplete sees as Throttled.
  Cloud().Fetch(std::chrono::seconds(0), [self](engine::sdk::TaskStatus task) {
    if (RemoteConfigInfo* info = self.Get()) info->FetchComplete(task);
  });
}

void RemoteConfigInfo::FetchComplete(engine::sdk::TaskStatus task) {
  using engine::sdk::FetchFailureReason;
  using engine::sdk::LastFetchStatus;
  using engine::sdk::TaskStatus;
  // This switch only logs how the task ended; whether values are activated rests on the status the
  // client reports below.
  switch (task) {
    case TaskStatus::Cancelled: engine::Log::Info("Fetch canceled."); break;
    case TaskStatus::Faulted: engine::Log::Info("Fetch encountered an error."); break;
    case TaskStatus::Completed: engine::Log::Info("Fetch completed successfully!"); break;
  }
  const engine::sdk::FetchInfo info = Cloud().LastFetchInfo();
  switch (info.status) {
    case LastFetchStatus::Success:
      // Fetched values take effect only on activation, which is asynchronous too, so the ready
      // line is logged from its callback. That callback uses no member and so needs no Ref.
      Cloud().Activate([](bool) {
        engine::Log::Info(engine::Format("Remote data loaded and ready (last fetch time {0}).",
                                         FormatFetchTime(Cloud().LastFetchInfo().fetch_time)));
      });
      break;
    case LastFetchStatus::Failure:
      switch (info.failure_reason) {
        case FetchFailureReason::Throttled:
          engine::Log::Info("Fetch throttled until " + FormatFetchTime(info.throttled_end_time));
          break;
        case FetchFailureReason::Error: engine::Log::Info("Fetch failed for unknown reason"); break;
        case FetchFailureReason::Invalid: break;
      }
      break;
    case LastFetchStatus::Pending: engine::Log::Info("Latest Fetch call still pending."); break;
  }
}

// HasValue is asked first so that a key without a value gives the caller's fallback and not
// whatever LongValue returns for it. For "LuckTicket" with fallback 300, a desktop run gives 300
// without asking the client, while on mobile an activated 500 gives 500.
std::int64_t RemoteConfigInfo::GetRemoteConfigLongValue(const std::string& key, std::int64_t defaultValue) {
  if (!OnMobile()) return defaultValue;
  const engine::sdk::CloudClient& client = Cloud();
  if (!client.HasValue(key)) return defaultValue;
  return client.LongValue(key);
}

std::string RemoteConfigInfo::GetRemoteConfigStrValue(const std::string& key, const std::string& defaultValue) {
  if (!OnMobile()) return defaultValue;
  const engine::sdk::CloudClient& client = Cloud();
  if (!client.HasValue(key)) return defaultValue;
  return client.StringValue(key);
}

// Each of these getters pairs a key with its fallback. Changing a number here leaves the one in
// Defaults as it was, and on mobile the registered number takes precedence over the fallback once
// registration has finished.
std::int64_t RemoteConfigInfo::GetDailyCollectBonusTime() { return GetRemoteConfigLongValue("ColletBonusTime", 20); }
std::int64_t RemoteConfigInfo::GetDailyRewardCount() { return GetRemoteConfigLongValue("DailyLoginReward", 300); }
std::int64_t RemoteConfigInfo::GetLuckTicket() { return GetRemoteConfigLongValue("LuckTicket", 300); }
std::int64_t RemoteConfigInfo::GetOfflineGameCost() { return GetRemoteConfigLongValue("OfflineGameCost", 100); }
std::int64_t RemoteConfigInfo::GetOfflineLostPenalty() { return GetRemoteConfigLongValue("offlineLostPenalty", 100); }
// The odd spelling of the key matches Defaults; changing it on one side alone would lose the
// registered value.
std::int64_t RemoteConfigInfo::GetOfflineWinReward() { return GetRemoteConfigLongValue("OfflinwWindReward", 100); }
std::int64_t RemoteConfigInfo::GetOnLineAIId() { return GetRemoteConfigLongValue("OnlineAIId", 1003); }
// Asks for "OfflineAIId", which is not the registered "OffLineAIId": only a cloud value counts.
std::int64_t RemoteConfigInfo::GetOffLineAIId() { return GetRemoteConfigLongValue("OfflineAIId", 1003); }
std::int64_t RemoteConfigInfo::GetOnlineGameCost() { return GetRemoteConfigLongValue("OnlineGameCost", 100); }
std::int64_t RemoteConfigInfo::GetOnlineLostPenalty() { return GetRemoteConfigLongValue("onlineLostPenalty", 100); }
std::int64_t RemoteConfigInfo::GetOnlineTime() { return GetRemoteConfigLongValue("OnlineTime", 900); }
std::int64_t RemoteConfigInfo::GetOnlineWinReward() { return GetRemoteConfigLongValue("OnlineWinReward", 100); }
std::int64_t RemoteConfigInfo::GetRewardAdsProbability() { return GetRemoteConfigLongValue("RewardAdsProbability", 50); }
std::int64_t RemoteConfigInfo::GetWinRewardMultipler() { return GetRemoteConfigLongValue("rewardMultiplier", 3); }
std::int64_t RemoteConfigInfo::GetWatchRewardAdCoins() { return GetRemoteConfigLongValue("watchRewardAdCoins", 200); }
std::int64_t RemoteConfigInfo::GetNewGameFlag() { return GetRemoteConfigLongValue("newgameFlag", 0); }
// Reads this app's own page from "url"; the second game's page comes from GetNewGame.
std::string RemoteConfigInfo::GetNewGameUrl() { return GetRemoteConfigStrValue("url", Settings().appStoreUrl); }
std::string RemoteConfigInfo::GetNewGame() { return GetRemoteConfigStrValue("newgame", Settings().newGameStoreUrl); }

void RemoteConfigInfo::UpdateApp() { engine::Application::OpenURL(GetNewGameUrl()); }
void RemoteConfigInfo::OpenNewGameUrl() { engine::Application::OpenURL(GetNewGame()); }

// Scripts reach the getters by these strings, so a C++ rename must leave them as they are.
// Defaults, Settings and FetchComplete are not registered.
ENGINE_REGISTER_CLASS(RemoteConfigInfo, "RemoteConfigInfo") {
  c.Constructor<>();
  c.StaticProperty("Instance", &RemoteConfigInfo::Instance);
  c.Method("CheckRemoteConfigData", &RemoteConfigInfo::CheckRemoteConfigData);
  c.Method("FetchDataAsync", &RemoteConfigInfo::FetchDataAsync);
  c.Method("GetRemoteConfigLongValue", &RemoteConfigInfo::GetRemoteConfigLongValue);
  c.Method("GetRemoteConfigStrValue", &RemoteConfigInfo::GetRemoteConfigStrValue);
  c.Method("GetDailyCollectBonusTime", &RemoteConfigInfo::GetDailyCollectBonusTime);
  c.Method("GetDailyRewardCount", &RemoteConfigInfo::GetDailyRewardCount);
  c.Method("GetLuckTicket", &RemoteConfigInfo::GetLuckTicket);
  c.Method("GetOfflineGameCost", &RemoteConfigInfo::GetOfflineGameCost);
  c.Method("GetOfflineLostPenalty", &RemoteConfigInfo::GetOfflineLostPenalty);
  c.Method("GetOfflineWinReward", &RemoteConfigInfo::GetOfflineWinReward);
  c.Method("GetOnLineAIId", &RemoteConfigInfo::GetOnLineAIId);
  c.Method("GetOffLineAIId", &RemoteConfigInfo::GetOffLineAIId);
  c.Method("GetOnlineGameCost", &RemoteConfigInfo::GetOnlineGameCost);
  c.Method("GetOnlineLostPenalty", &RemoteConfigInfo::GetOnlineLostPenalty);
  c.Method("GetOnlineTime", &RemoteConfigInfo::GetOnlineTime);
  c.Method("GetOnlineWinReward", &RemoteConfigInfo::GetOnlineWinReward);
  c.Method("GetRewardAdsProbability", &RemoteConfigInfo::GetRewardAdsProbability);
  c.Method("GetWinRewardMultipler", &RemoteConfigInfo::GetWinRewardMultipler);
  c.Method("GetWatchRewardAdCoins", &RemoteConfigInfo::GetWatchRewardAdCoins);
  c.Method("GetNewGameFlag", &RemoteConfigInfo::GetNewGameFlag);
  c.Method("GetNewGameUrl", &RemoteConfigInfo::GetNewGameUrl);
  c.Method("GetNewGame", &RemoteConfigInfo::GetNewGame);
  c.Method("UpdateApp", &RemoteConfigInfo::UpdateApp);
  c.Method("OpenNewGameUrl", &RemoteConfigInfo::OpenNewGameUrl);
}
