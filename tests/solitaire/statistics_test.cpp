// The score labels, the clock, the statistics in the preferences store and the sound lock.

#include <gtest/gtest.h>

#include "engine/core/player_prefs.h"
#include "engine/ui/rect_transform.h"
#include "solitaire/match_statistics.h"
#include "solitaire/sound_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::PlayerPrefs;

// The clock and the score keeping run on a bare component with three labels, without the board or
// a scene. A win is made by running frames of 1/64 s, setting moves and score by hand and saving;
// the tests then read the records back from PlayerPrefs. The order of wins within a test matters,
// since each is merged into what the earlier ones stored. The sound test uses the same frames to
// time the lock on card sounds.
class StatsTest : public testing_support::EngineTest {
 protected:
  StatsTest() {
    engine::GameObject* go = engine::GameObject::Create("MatchStatistics");
    stats = go->AddComponent<MatchStatistics>();
    auto label = [](const char* name) {
      return engine::Ref<engine::ui::Text>(engine::ui::UiObject(name)->AddComponent<engine::ui::Text>());
    };
    stats->scoreText = label("Score");
    stats->movesText = label("Moves");
    stats->timeText = label("Time");
    // The labels are set before this first frame, so no frame runs without them.
    Frame();
  }
  // A won game of `seconds` with `moves` and a standard score.
  void Win(float seconds, int moves, int score) {
    // Each call is a game of its own; saving one game twice would count once.
    stats->ResetState();
    // The extra frame keeps the clock from falling just short: 187 s is 11968 frames, and a hair
    // less would read 03:06.
    Frames(static_cast<int>(seconds * 64) + 1);  // the clock shows whole seconds
    stats->StopTime();
    stats->set_moves(moves);
    stats->set_score(score);
    stats->SaveCurrentGameStats();
  }
  MatchStatistics* stats = nullptr;
};

TEST_F(StatsTest, LabelsFollowTheScoringType) {
  stats->ResetState();
  EXPECT_EQ(stats->scoreText->GetText(), "<color=#DCD048><size=50>SCORE</size></color>  <size=56>0</size>");
  EXPECT_EQ(stats->movesText->GetText(), "<color=#DCD048><size=50>MOVES</size></color>  <size=56>0</size>");
  stats->OnVegasScoreToggleSetting(true);
  EXPECT_EQ(stats->scoreText->GetText(), "<color=#DCD048><size=50>SCORE</size></color>  <size=56>-52$</size>");
  stats->OnNormalScoreToggleSetting(false);  // off: nothing
  EXPECT_EQ(stats->scoreType, ScoreType::vegas);
  stats->ChangeScoringType(ScoreType::none);
  EXPECT_EQ(stats->scoreText->GetText(), "");
  // 8045 frames are about 125.7 s, shown as 02:05: the seconds are cut, not rounded.
  Frames(64 * 125 + 45);
  EXPECT_EQ(stats->timeText->GetText(), "<color=#DCD048><size=50>TIME</size></color>  <size=56>02:05</size>");
}

TEST_F(StatsTest, TimeTexts) {
  EXPECT_EQ(TimeToString::GetTimeStringMSFormat(125.7f), "02:05");
  // Minutes run past 99 in this format; the 99:99 limit belongs to the clock's own text.
  EXPECT_EQ(TimeToString::GetTimeStringMSFormat(6000.0f), "100:00");
  EXPECT_EQ(TimeToString::GetTimeStringHMSFormat(3725.0f), "01:02:05");
  EXPECT_EQ(TimeToString::GetLongTimeString(90000.0f), "1d 1h");
}

TEST_F(StatsTest, WinsEnterTheStatistics) {
  Win(187, 95, 640);  // first win ever: 03:07
  EXPECT_EQ(PlayerPrefs::GetString("FastestTime"), "03:07");
  EXPECT_EQ(PlayerPrefs::GetString("LongestTime"), "03:07");
  EXPECT_EQ(PlayerPrefs::GetString("AverageTime"), "03:07");
  for (const char* key : {"LeastMoves", "MostMoves", "AverageMoves"}) EXPECT_EQ(PlayerPrefs::GetInt(key), 95) << key;
  EXPECT_EQ(PlayerPrefs::GetInt("HighestScores"), 640);
  EXPECT_EQ(PlayerPrefs::GetInt("WinTimes"), 1);
  stats->SaveCurrentGameStats();  // the same game again: counted once
  EXPECT_EQ(PlayerPrefs::GetInt("WinTimes"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("AverageMoves"), 95);

  // A Vegas game: the highest score is the standard one.
  stats->ChangeScoringType(ScoreType::vegas);
  Win(200, 120, 100);
  EXPECT_EQ(PlayerPrefs::GetInt("HighestScores"), 640);
  EXPECT_EQ(PlayerPrefs::GetInt("MostMoves"), 120);
  // (95 + 120) / 2 = 107.5, stored as a whole number with the fraction dropped.
  EXPECT_EQ(PlayerPrefs::GetInt("AverageMoves"), 107);

  PlayerPrefs::SetFloat("SoundVolume", 0.5f);
  stats->ResetAllData();
  // The no-record values are high, so an ordinary win compares lower and replaces them.
  EXPECT_EQ(MatchStatistics::GetFastestTime(), "99:99");
  EXPECT_EQ(MatchStatistics::GetLeastMoves(), 2147483647);
  // The fallback of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(PlayerPrefs::GetInt("WinTimes", -1), 0);
  EXPECT_EQ(PlayerPrefs::GetFloat("SoundVolume"), 0.5f);
}

TEST_F(StatsTest, TheAverageTimeAveragesWholeTimes) {
  Win(110, 50, 0);  // 01:50
  Win(130, 50, 0);  // 02:10
  EXPECT_EQ(PlayerPrefs::GetString("FastestTime"), "01:50");
  EXPECT_EQ(PlayerPrefs::GetString("LongestTime"), "02:10");
  // (110 + 130) / 2 = 120 s. Averaging minutes and seconds apart would give 01:30.
  EXPECT_EQ(PlayerPrefs::GetString("AverageTime"), "02:00");
}

TEST_F(StatsTest, AWinPastNinetyNineMinutesIsARealWin) {
  stats->ResetState();
  Frames(5941 * 64);
  EXPECT_EQ(stats->stringTime, "99:99");  // the clock's text
  stats->SaveCurrentGameStats();
  // 5941 s is 99:01. The record must come from the elapsed time, since the clock's 99:99 is also
  // the no-record value.
  EXPECT_EQ(PlayerPrefs::GetString("FastestTime"), "99:01");
  EXPECT_EQ(PlayerPrefs::GetString("LongestTime"), "99:01");
  Win(60, 10, 0);
  EXPECT_EQ(PlayerPrefs::GetString("FastestTime"), "01:00");
  // (5941 + 60) / 2 = 3000.5 s, cut to 50:00.
  EXPECT_EQ(PlayerPrefs::GetString("AverageTime"), "50:00");
}

TEST_F(StatsTest, TheClockStandsStillAtTimeScaleZero) {
  stats->ResetState();
  Frames(64);
  engine::Time::SetTimeScale(0);
  Frames(640);
  EXPECT_EQ(stats->stringTime, "00:01");
  engine::Time::SetTimeScale(1);
}

TEST_F(StatsTest, CardSoundsAreLockedForAMomentButClicksAreAlwaysHeard) {
  SoundManager* sounds = engine::GameObject::Create("Sounds")->AddComponent<SoundManager>();
  // Three picks in one frame: the first sounds and sets the lock, the other two are dropped.
  sounds->PlayPickCardSound();
  sounds->PlayPickCardSound();
  sounds->PlayPickCardSound();
  EXPECT_EQ(sounds->playedCount, 1);
  sounds->PlayBtnClickSound();
  EXPECT_EQ(sounds->playedCount, 2);
  engine::Time::SetTimeScale(0);  // the unlock waits
  Frames(20);
  sounds->PlayDropCardSound();
  EXPECT_EQ(sounds->playedCount, 2);
  engine::Time::SetTimeScale(1);
  // The unlock runs on scaled time: 20 frames at scale 0 did not end the lock, 6 frames at scale 1
  // (about 0.09 s) do.
  Frames(6);
  sounds->PlayDropCardSound();
  EXPECT_EQ(sounds->playedCount, 3);
  // A control's click sound: heard without a control, priority over the lock.
  auto* clickable = engine::GameObject::Create("Button")->AddComponent<ClickableBehaviour>();
  sounds->PlayPickCardSound();  // still locked by the drop sound
  EXPECT_EQ(sounds->playedCount, 3);
  clickable->OnPointerClick(nullptr);
  EXPECT_EQ(sounds->playedCount, 4);
  sounds->SetSoundVolume(0.25f);
  EXPECT_EQ(SoundManager::GetSoundVolume(), 0.25f);
}

}  // namespace
