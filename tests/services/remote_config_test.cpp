// Remote configuration: every getter with its registered default and its fallback, the
// registration and activation order, the fetch log lines, and the store links.

#include <gtest/gtest.h>

#include <cctype>

#include "engine/reflect/type_registry.h"
#include "services/remote_config_info.h"
#include "tests/services/services_fixture.h"

using engine::sdk::FetchFailureReason;
using engine::sdk::FetchInfo;
using engine::sdk::LastFetchStatus;
using engine::sdk::RemoteValue;
using engine::sdk::TaskStatus;

namespace {

// One row per numeric getter, with the value expected while registered defaults are in force and
// the one expected when there are none. Where the two differ, as with 200 and 100 for
// GetOnlineWinReward, a test can tell which source answered.
struct NumberGetter {
  const char* method;
  const char* key;  // the key the getter asks for
  std::int64_t in_force_after_registration;
  std::int64_t fallback;
};

// GetOffLineAIId asks for "OfflineAIId", which is not registered ("OffLineAIId" is).
const NumberGetter kNumberGetters[] = {
    {"GetDailyCollectBonusTime", "ColletBonusTime", 20, 20},
    {"GetDailyRewardCount", "DailyLoginReward", 300, 300},
    {"GetLuckTicket", "LuckTicket", 300, 300},
    {"GetOfflineGameCost", "OfflineGameCost", 100, 100},
    {"GetOfflineLostPenalty", "offlineLostPenalty", 100, 100},
    {"GetOfflineWinReward", "OfflinwWindReward", 100, 100},
    {"GetOnLineAIId", "OnlineAIId", 1002, 1003},
    {"GetOffLineAIId", "OfflineAIId", 1003, 1003},
    {"GetOnlineGameCost", "OnlineGameCost", 100, 100},
    {"GetOnlineLostPenalty", "onlineLostPenalty", 100, 100},
    {"GetOnlineTime", "OnlineTime", 900, 900},
    {"GetOnlineWinReward", "OnlineWinReward", 200, 100},
    {"GetRewardAdsProbability", "RewardAdsProbability", 50, 50},
    {"GetWinRewardMultipler", "rewardMultiplier", 3, 3},
    {"GetWatchRewardAdCoins", "watchRewardAdCoins", 200, 200},
    {"GetNewGameFlag", "newgameFlag", 0, 0},
};

struct TextGetter {
  const char* method;
  const char* key;
  // Names the settings field that holds the expected text, so the table need not repeat the store
  // pages.
  std::string RemoteConfigSettings::*setting;
};
const TextGetter kTextGetters[] = {
    {"GetNewGameUrl", "url", &RemoteConfigSettings::appStoreUrl},
    {"GetNewGame", "newgame", &RemoteConfigSettings::newGameStoreUrl},
};

}  // namespace

class RemoteConfigTest : public services_tests::ServicesTest {
 protected:
  RemoteConfigInfo& Info() { return *RemoteConfigInfo::Instance(); }
  // Calls a getter the way the scripts do, through the type registry.
  engine::Value Get(const char* method) {
    std::vector<engine::Value> none;
    return engine::CallMethod(Info(), method, none);
  }
  // The member pointer picks the column to check, so one loop serves both the fallbacks and the
  // registered defaults.
  void ExpectNumbers(std::int64_t NumberGetter::*which, const char* when) {
    for (const auto& g : kNumberGetters) EXPECT_EQ(Get(g.method).AsInt(), g.*which) << g.method << " " << when;
  }
  void ExpectTextFallbacks(const char* when) {
    for (const auto& g : kTextGetters) {
      EXPECT_EQ(Get(g.method).AsString(), RemoteConfigInfo::Settings().*g.setting) << g.method << " " << when;
    }
  }
};

TEST_F(RemoteConfigTest, OffMobileEveryGetterGivesItsFallbackWhateverTheClientHolds) {
  // Fills the client directly with values unlike the fallbacks. Off mobile the getters must not
  // look at them: GetOnlineWinReward still gives 100 and not 999.
  cloud_->SetDefaults({{"OnlineWinReward", std::int64_t{999}}, {"url", std::string("https://other.example/")}}, {});
  Frame();
  Info().CheckRemoteConfigData();
  Frames(3);
  EXPECT_EQ(cloud_->default_registrations, 1);  // only the test's own
  ExpectNumbers(&NumberGetter::fallback, "on desktop");
  ExpectTextFallbacks("on desktop");
  // The general getter follows the same rule and returns the caller's 5, although the client holds
  // 999 for this key.
  EXPECT_EQ(Info().GetRemoteConfigLongValue("OnlineWinReward", 5), 5);
}

TEST_F(RemoteConfigTest, OnAndroidFallbacksUntilRegisteredThenDefaultsThenActivatedValues) {
  OnAndroid();
  ExpectNumbers(&NumberGetter::fallback, "before any registration");
  // These values wait on the fake server and take effect only after fetch and activation.
  // OfflineAIId is sent as text and is not among the registered defaults, yet the numeric getter
  // has to read it as 77.
  cloud_->remote_values = {{"OnlineTime", std::int64_t{1200}},
                           {"OfflineAIId", std::string("77")},
                           {"newgame", std::string("https://cloud.example/next")}};

  Info().CheckRemoteConfigData();
  // Registration is asynchronous, so in the same frame the getters still answer with their
  // fallbacks.
  ExpectNumbers(&NumberGetter::fallback, "while the registration runs");
  Frame();
  ExpectNumbers(&NumberGetter::in_force_after_registration, "after the registration");
  ExpectTextFallbacks("after the registration");  // registered with the same store pages
  // The registered key is spelled with a capital L and holds 1002. GetOffLineAIId asks for the
  // other spelling and so gives its fallback, 1003.
  EXPECT_EQ(Info().GetRemoteConfigLongValue("OffLineAIId", 0), 1002);
  EXPECT_EQ(Info().GetRemoteConfigStrValue("VersionCode", ""), engine::Application::Version());
  EXPECT_EQ(Info().GetRemoteConfigLongValue("nope", -4), -4);
  EXPECT_EQ(Info().GetRemoteConfigStrValue("nope", "x"), "x");

  Frame();  // fetched, not yet activated
  // 900 is still the registered default; the fetched 1200 must not show before activation.
  EXPECT_EQ(Info().GetOnlineTime(), 900);
  EXPECT_FALSE(log_.Contains("Remote data loaded and ready"));
  Frame();  // activated
  EXPECT_TRUE(log_.Contains("Remote data loaded and ready"));
  EXPECT_EQ(Info().GetOnlineTime(), 1200);
  EXPECT_EQ(Info().GetOffLineAIId(), 77);
  EXPECT_EQ(Info().GetNewGame(), "https://cloud.example/next");
  EXPECT_EQ(Info().GetOnlineWinReward(), 200);  // a default the cloud did not send stays
}

TEST_F(RemoteConfigTest, RegistersTheNineteenDefaultsInOrderAndAgainWhenAskedAgain) {
  OnAndroid();
  Info().CheckRemoteConfigData();
  Frame();
  const char* keys[] = {"ColletBonusTime", "DailyLoginReward", "LuckTicket", "OffLineAIId", "OfflineGameCost",
                        "offlineLostPenalty", "OfflinwWindReward", "OnlineAIId", "OnlineGameCost",
                        "onlineLostPenalty", "OnlineTime", "OnlineWinReward", "RewardAdsProbability",
                        "rewardMultiplier", "url", "VersionCode", "watchRewardAdCoins", "newgame", "newgameFlag"};
  const auto& defaults = cloud_->last_defaults;
  ASSERT_EQ(defaults.size(), std::size(keys));
  // Keys are compared by position, so moving a default in the registration breaks the test even
  // when the set of keys is unchanged.
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    EXPECT_EQ(defaults[i].first, keys[i]);
    // Three keys hold text and the others a number. The stored type matters as well as the key, so
    // both directions are checked.
    const bool text = defaults[i].first == "url" || defaults[i].first == "VersionCode" || defaults[i].first == "newgame";
    EXPECT_EQ(std::holds_alternative<std::string>(defaults[i].second), text) << keys[i];
  }
  // Asking again is not ignored: the defaults are registered a second time and, once that is done,
  // a second fetch starts.
  Info().CheckRemoteConfigData();
  Frame();
  EXPECT_EQ(cloud_->default_registrations, 2);
  EXPECT_EQ(cloud_->fetches, 2);
}

TEST_F(RemoteConfigTest, EachFetchOutcomeWritesItsLines) {
  OnAndroid();
  const auto fetch_time = std::chrono::system_clock::from_time_t(1700000000);
  const auto throttle_end = std::chrono::system_clock::from_time_t(1700003600);
  struct Case {
    TaskStatus task;
    FetchInfo info;
    std::vector<std::string> lines;
  };
  // The task's status and the fetch information each choose a line of their own, so the pairs need
  // not agree: a completed task can still report a throttled fetch. A failure with the reason
  // Invalid has no second line. The throttled case must print the end of the throttling, an hour
  // after the fetch time, and not the fetch time itself.
  const Case cases[] = {
      {TaskStatus::Cancelled, {LastFetchStatus::Pending}, {"Fetch canceled.", "Latest Fetch call still pending."}},
      {TaskStatus::Faulted,
       {LastFetchStatus::Failure, FetchFailureReason::Error},
       {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
      {TaskStatus::Faulted, {LastFetchStatus::Failure, FetchFailureReason::Invalid}, {"Fetch encountered an error."}},
      {TaskStatus::Completed,
       {LastFetchStatus::Failure, FetchFailureReason::Throttled, fetch_time, throttle_end},
       {"Fetch completed successfully!", "Fetch throttled until " + FormatFetchTime(throttle_end)}},
      {TaskStatus::Completed,
       {LastFetchStatus::Success, FetchFailureReason::Invalid, fetch_time},
       {"Fetch completed successfully!",
        "Remote data loaded and ready (last fetch time " + FormatFetchTime(fetch_time) + ")."}},
  };
  for (const auto& c : cases) {
    cloud_->fetch_task = c.task;
    cloud_->fetch_info = c.info;
    // Cleared for each case, because the whole log is compared with that case's lines.
    log_.Clear();
    Info().FetchDataAsync();
    Frames(3);
    EXPECT_EQ(log_.Messages(engine::LogLevel::Info), c.lines) << c.lines[0];
    // The comparison above covers only the Info level; the total shows that nothing was logged at
    // another level either.
    EXPECT_EQ(log_.Entries().size(), c.lines.size());
  }
  const std::string text = FormatFetchTime(fetch_time);
  // The expected lines above are built with FormatFetchTime itself, so they cannot reveal a wrong
  // layout. Here each d must be a digit and each other place must not be one. The size is checked
  // first to keep the index inside the text.
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  ASSERT_EQ(text.size(), shape.size()) << text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    EXPECT_EQ(shape[i] == 'd', std::isdigit(static_cast<unsigned char>(text[i])) != 0) << text;
  }
}

TEST_F(RemoteConfigTest, StoreLinksOpenThroughTheLinkOpenerAndOnlyOverHttp) {
  std::vector<std::string> opened;
  // The opener records links instead of opening them. It holds a reference to the local list, so
  // it must not be called after this test has ended.
  engine::Application::SetLinkOpener([&](const std::string& url) { opened.push_back(url); });
  Info().UpdateApp();
  Info().OpenNewGameUrl();
  EXPECT_EQ(opened, (std::vector<std::string>{RemoteConfigInfo::Settings().appStoreUrl,
                                              RemoteConfigInfo::Settings().newGameStoreUrl}));

  OnAndroid();
  // The cloud replaces both links. The one with the file scheme must be refused with an error in
  // the log, while the https one opens, which leaves exactly one entry in the list.
  cloud_->remote_values = {{"url", std::string("file:///etc/passwd")},
                           {"newgame", std::string("https://cloud.example/next")}};
  Info().FetchDataAsync();
  // One frame for the fetch and one for the activation; before that the getters would not give the
  // cloud's links.
  Frames(2);
  opened.clear();
  Info().UpdateApp();
  Info().OpenNewGameUrl();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://cloud.example/next"}));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "file:///etc/passwd"));
}

TEST_F(RemoteConfigTest, TheInstanceBelongsToOneRun) {
  RemoteConfigInfo* first = RemoteConfigInfo::Instance();
  EXPECT_EQ(RemoteConfigInfo::Instance(), first);
  // The Ref notices when its object goes, while the plain pointer in first must not be used after
  // the restart.
  engine::Ref<RemoteConfigInfo> kept(first);
  Restart();
  EXPECT_NE(RemoteConfigInfo::Instance(), nullptr);
  EXPECT_FALSE(kept);  // a handle a script kept from the earlier run reads as gone
}
