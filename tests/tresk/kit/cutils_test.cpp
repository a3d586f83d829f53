// Preference and time utilities.

#include <cmath>
#include <ctime>

#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "tests/tresk/kit/kit_fixture.h"

namespace kit_test {
namespace {

using engine::LogLevel;
using engine::PlayerPrefs;
using tresk::CUtils;

TEST_F(KitTest, DecimalNumbersRoundTripAsTextWithAPointAndReadWithEitherSeparator) {
  // The values are compared without tolerance. A third needs 17 significant digits to come back
  // exactly, 1e20 may be written with an exponent, and 1781234567.125 has ten digits before an
  // exact binary fraction.
  for (double v : {0.0, 0.1, -2.5, 1.0 / 3.0, 1e20, 1781234567.125, -0.000123}) {
    CUtils::SetDouble("d", v);
    std::string text = PlayerPrefs::GetString("d");
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    // The default 7 is none of the values, so a text that failed to parse would show up here.
    EXPECT_EQ(CUtils::GetDouble("d", 7), v) << text;
    EXPECT_EQ(CUtils::StringToDouble(CUtils::DoubleToString(v)), v);
  }
  struct Case {
    const char* stored;
    double expected;
  };
  // Texts as builds in a point or a comma locale wrote them.
  for (const Case& c : {Case{"1.5", 1.5}, Case{"0,5", 0.5}, Case{"1781234567,125", 1781234567.125},
                        Case{"-2,25", -2.25}, Case{"1E+20", 1e20}, Case{"2,5E-05", 2.5e-5}, Case{" 3.75 ", 3.75}}) {
    // Stored as raw text, past SetDouble, because SetDouble never writes a comma.
    PlayerPrefs::SetString("d", c.stored);
    EXPECT_EQ(CUtils::GetDouble("d", 7), c.expected) << c.stored;
  }
  EXPECT_EQ(CUtils::GetDouble("absent", 7), 7);
  EXPECT_EQ(CUtils::GetDouble("absent"), 0);
  PlayerPrefs::SetString("d", "");
  EXPECT_EQ(CUtils::GetDouble("d", 7), 0) << "an empty text is 0 whatever the default";
  EXPECT_EQ(CUtils::StringToDouble(""), 0);

  // Two separators make it no number. The key exists, yet the caller's default comes back, unlike
  // with the empty text above, which reads as 0.
  PlayerPrefs::SetString("d", "1,2,3");
  EXPECT_EQ(CUtils::GetDouble("d", 7), 7);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "which is no number"));
  // StringToDouble takes no default, so a text it can't read gives 0.
  EXPECT_EQ(CUtils::StringToDouble("twelve"), 0);
}

TEST_F(KitTest, FlagsAreStoredAsOneOrZeroUnderTheirKeys) {
  EXPECT_FALSE(CUtils::GetBool("b"));
  EXPECT_TRUE(CUtils::GetBool("b", true));
  CUtils::SetBool("b", true);
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 1);
  // The default stands in only for an absent key. Here the key holds 2, so the answer is false
  // although the default is true.
  PlayerPrefs::SetInt("b", 2);
  EXPECT_FALSE(CUtils::GetBool("b", true)) << "only a stored 1 is true";

  EXPECT_FALSE(CUtils::IsAdsRemoved() || CUtils::IsBuyItem() || CUtils::IsGameRated() || CUtils::IsLikedFbPage("42"));
  CUtils::SetRemoveAds(true);
  CUtils::SetBuyItem();
  CUtils::SetRateGame();
  CUtils::SetLikeFbPage("42");
  EXPECT_TRUE(CUtils::IsAdsRemoved() && CUtils::IsBuyItem() && CUtils::IsGameRated() && CUtils::IsLikedFbPage("42"));
  for (const char* key : {"remove_ads", "buy_item", "rate_game", "like_page_42"}) EXPECT_EQ(PlayerPrefs::GetInt(key), 1) << key;
  // The page id is part of the key (like_page_42), so liking one page says nothing about another.
  EXPECT_FALSE(CUtils::IsLikedFbPage("43"));
  CUtils::SetRemoveAds(false);
  EXPECT_FALSE(CUtils::IsAdsRemoved());
}

TEST_F(KitTest, TheCurrentTimeIsTheLocalClockReadingCountedFrom1970) {
  std::time_t utc = std::time(nullptr);
  std::tm local{};
  localtime_r(&utc, &local);
  // tm_gmtoff is the offset in seconds east of UTC, daylight saving included: at UTC+2 it adds
  // 7200.
  double expected = static_cast<double>(utc) + static_cast<double>(local.tm_gmtoff);
  double now = CUtils::GetCurrentTime();
  // Two seconds cover the fraction that std::time cuts off and the time between the two clock
  // readings.
  EXPECT_NEAR(now, expected, 2.0);
  // The tolerance of 1e-4 days is 8.64 s; the one for milliseconds below is 2 s.
  EXPECT_NEAR(CUtils::GetCurrentTimeInDays(), now / 86400.0, 1e-4);
  EXPECT_NEAR(CUtils::GetCurrentTimeInMills(), now * 1000.0, 2000.0);
}

TEST_F(KitTest, ActionTimesAndAvailability) {
  // Nothing stored: available when it may be the first time, and nothing is stored.
  EXPECT_TRUE(CUtils::IsActionAvailable("gift", 86400));
  // The time is kept under the action's name with "_time" appended.
  EXPECT_FALSE(PlayerPrefs::HasKey("gift_time"));
  // With nothing stored the difference is 0, not the whole time since 1970.
  EXPECT_EQ(CUtils::GetActionDeltaTime("gift"), 0);

  // Not available the first time: the time is stored now.
  EXPECT_FALSE(CUtils::IsActionAvailable("gift", 86400, false));
  ASSERT_TRUE(PlayerPrefs::HasKey("gift_time"));
  EXPECT_NEAR(CUtils::GetActionTime("gift"), CUtils::GetCurrentTime(), 2.0);
  // The call before stored the time, so this one finds about 0 s passed out of 86400.
  EXPECT_FALSE(CUtils::IsActionAvailable("gift", 86400, false));
  EXPECT_FALSE(CUtils::IsActionAvailable("gift", 86400)) << "a stored time decides, whatever the first-time flag";

  // From 86400 s later it is available again.
  double now = CUtils::GetCurrentTime();
  // 86000 s ago is 400 s short of the limit, far more than the test takes to run, so the answer
  // can't tip over meanwhile.
  CUtils::SetActionTime("gift", now - 86000);
  EXPECT_FALSE(CUtils::IsActionAvailable("gift", 86400));
  EXPECT_NEAR(CUtils::GetActionDeltaTime("gift"), 86000, 2.0);
  // Because now was read earlier, at least 86400 s have passed when the check reads the clock
  // again.
  CUtils::SetActionTime("gift", now - 86400);
  EXPECT_TRUE(CUtils::IsActionAvailable("gift", 86400));
}

TEST_F(KitTest, StoreLinksUseTheSettingsAndTheConfiguredPackage) {
  std::vector<std::string> opened;
  // The opener records the links instead of opening them. It holds a reference to the local list,
  // so it must be taken out again before the test returns.
  engine::Application::SetLinkOpener([&](const std::string& url) { opened.push_back(url); });
  CUtils::OpenStore();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no GameConfig"));
  EXPECT_TRUE(opened.empty());

  Load(0);
  CUtils::OpenStore();
  // A package given by the caller wins over the androidPackageID from GameConfig that the call
  // above used.
  CUtils::OpenStore("com.example.other");
  CUtils::LikeFacebookPage("kitpage");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example.com/apps/details?id=com.example.tresk",
                                              "https://store.example.com/apps/details?id=com.example.other",
                                              "https://social.example.com/kitpage"}));
  // Opening the page also stores the like, without any answer from the page.
  EXPECT_TRUE(CUtils::IsLikedFbPage("kitpage"));
  engine::Application::SetLinkOpener(nullptr);
}

TEST_F(KitTest, LoadSceneWithoutTheFaderLoadsAtOnceAndWithAMissingFaderLoadsNothing) {
  // No scene loaded yet: there is no fader.
  CUtils::LoadScene(1, true);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no ScreenFader"));
  // These frames give a load that was queued in spite of the error the chance to happen and be
  // noticed.
  Frames(2);
  EXPECT_EQ(GameMaster::instance.Get(), nullptr) << "nothing was loaded";

  CUtils::LoadScene(1);
  Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "KitOther");
  // This only queues the load of scene 0. The reload then asks for KitOther, and the last request
  // decides which scene is active after the frame.
  CUtils::LoadScene(0);
  CUtils::ReloadScene();  // the active scene is still KitOther until the frame ends
  Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "KitOther");

  std::vector<int> picks;
  // With even picks, the chance that 200 of them miss a given value is (2/3)^200, about 6e-36, so
  // the check below doesn't fail by luck.
  for (int i = 0; i < 200; ++i) picks.push_back(CUtils::GetRandom(std::vector<int>{1, 2, 3}));
  for (int v : {1, 2, 3}) EXPECT_NE(std::count(picks.begin(), picks.end(), v), 0) << v;
  // An empty list has nothing to pick from and gives the default value of its type.
  EXPECT_EQ(CUtils::GetRandom(std::vector<int>{}), 0);
}

}  // namespace
}  // namespace kit_test
