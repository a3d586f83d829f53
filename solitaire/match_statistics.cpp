/*
 * Keeps the running game's score, Vegas score, moves and clock, draws them on the HUD labels, and
 * folds a won game into the lifetime records in the player preferences. The setters store a value
 * and redraw its label, while Update drives the clock through ShowTime, which leaves its text in
 * stringTime. SaveCurrentGameStats later reads that text, the moves and the score, so they must be
 * final before it is called. ResetState starts the next game and lets it be saved again. Times are
 * stored as "mm:ss" strings, so whatever FormatTime writes, ParseTime must be able to read.
 */
#include "solitaire/match_statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"

namespace {
constexpr const char* kOpening = "<color=#DCD048><size=50>";
// The tags opened in kOpening are closed here, size before colour; change the two together.
std::string Label(const char* title, const std::string& value) {
  return std::string(kOpening) + title + "</size></color>  <size=56>" + value + "</size>";
}
// Pads to two digits but does not cut longer numbers: 7 gives "07" and 125 gives "125".
std::string Two(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}
// The mark of "no game won yet" in "FastestTime".
constexpr const char* kNoTime = "99:99";
}  // namespace

// Minutes do not roll over into hours: 3725 seconds gives floor(3725 / 60) = 62 and 3725 - 3720 =
// 5, so "62:05".
std::string TimeToString::GetTimeStringMSFormat(float time) {
  auto m = static_cast<long long>(std::floor(time / 60.0f));
  auto s = static_cast<long long>(std::floor(time - 60.0f * static_cast<float>(m)));
  return Two(m) + ":" + Two(s);
}
// The same 3725 seconds gives 1 hour with 125 left over, then 2 minutes and 5 seconds: "01:02:05".
std::string TimeToString::GetTimeStringHMSFormat(float time) {
  auto h = static_cast<long long>(std::floor(time / 3600.0f));
  float r = time - 3600.0f * static_cast<float>(h);
  auto m = static_cast<long long>(std::floor(r / 60.0f));
  auto s = static_cast<long long>(std::floor(r - 60.0f * static_cast<float>(m)));
  return Two(h) + ":" + Two(m) + ":" + Two(s);
}
std::string TimeToString::GetTimeStringDHFormat(float time) {
  auto d = static_cast<long long>(std::floor(time / 86400.0f));
  auto h = static_cast<long long>(std::floor((time - 86400.0f * static_cast<float>(d)) / 3600.0f));
  return std::to_string(d) + "d " + std::to_string(h) + "h";
}
// Exactly 86400 seconds still takes the hours form, "24:00:00"; the day form, which drops minutes
// and seconds, begins above that.
std::string TimeToString::GetLongTimeString(float time) {
  return time > 86400.0f ? GetTimeStringDHFormat(time) : GetTimeStringHMSFormat(time);
}

void MatchStatistics::Awake() { instance = engine::Ref<MatchStatistics>(this); }

void MatchStatistics::set_score(int v) {
  _score = v;
  RefreshPointsText();
}
void MatchStatistics::set_vegasScore(int v) {
  _vegasScore = v;
  RefreshPointsText();
}
void MatchStatistics::set_moves(int v) {
  _moves = v;
  RefreshMovesText();
}

void MatchStatistics::ResetState() {
  // Both ends of the clock start at one moment, so their difference, the game time, begins at
  // zero; ShowTime then moves totalTime alone.
  startTime = totalTime = static_cast<float>(engine::Time::TimeSinceStart());
  set_vegasScore(-52);
  set_score(0);
  set_moves(0);
  timeRun = true;
  gameStatsSaved = false;
}

std::string MatchStatistics::GetStringScoreType() const {
  switch (scoreType) {
    case ScoreType::none: return "none";
    case ScoreType::normal: return "normal";
    case ScoreType::vegas: return "vegas";
  }
  return std::to_string(static_cast<int>(scoreType));
}

// Only switching on selects a type. The toggle that goes off at the same time is ignored, so the
// choice stands in whichever order the two report.
void MatchStatistics::OnNormalScoreToggleSetting(bool state) {
  if (state) ChangeScoringType(ScoreType::normal);
}
void MatchStatistics::OnVegasScoreToggleSetting(bool state) {
  if (state) ChangeScoringType(ScoreType::vegas);
}
void MatchStatistics::ChangeScoringType(ScoreType type) {
  scoreType = type;
  RefreshPointsText();
}

// Both scores are kept side by side whatever the type, so changing the type in mid-game needs no
// more than this redraw.
void MatchStatistics::RefreshPointsText() {
  engine::ui::Text* label = scoreText.Get();
  if (!label) return;
  switch (scoreType) {
    case ScoreType::vegas: label->SetText(Label("SCORE", std::to_string(_vegasScore) + "$")); break;
    case ScoreType::normal: label->SetText(Label("SCORE", std::to_string(_score))); break;
    case ScoreType::none: label->SetText(""); break;
  }
}
void MatchStatistics::RefreshMovesText() {
  if (engine::ui::Text* label = movesText.Get()) label->SetText(Label("MOVES", std::to_string(_moves)));
}

void MatchStatistics::ShowTime() {
  if (!timeRun) return;
  // Summing frame steps, instead of reading the clock again, keeps the time spent stopped out of
  // the game time.
  totalTime += engine::Time::DeltaTime();
  float t = totalTime - startTime;
  // At exactly 5940 seconds the label still reads "99:00"; beyond that it stays at "99:99".
  std::string text = t > 5940.0f ? kNoTime : TimeToString::GetTimeStringMSFormat(t);
  // An empty label is written even when the text is unchanged: the first "00:00" equals the
  // initial stringTime and would otherwise not appear.
  if (text == stringTime && timeText && !timeText->GetText().empty()) return;  // the label already shows it
  stringTime = text;
  if (engine::ui::Text* label = timeText.Get()) label->SetText(Label("TIME", stringTime));
}

// Minutes may have any number of digits and seconds are not checked against 59. On false the
// outputs may already have been overwritten, so test the result before using them.
bool MatchStatistics::ParseTime(const std::string& text, int& minutes, int& seconds) {
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  // std::stoi throws when there is no number or it does not fit an int, and it stops quietly at
  // trailing characters. The first case is caught below; the second is found by comparing `used`,
  // which rejects "5x:07".
  try {
    std::size_t used = 0;
    minutes = std::stoi(text.substr(0, colon), &used);
    if (used != colon) return false;
    std::string rest = text.substr(colon + 1);
    seconds = std::stoi(rest, &used);
    return used == rest.size();
  } catch (const std::exception&) {
    return false;
  }
}

std::string MatchStatistics::FormatTime(int minutes, int seconds) { return Two(minutes) + ":" + Two(seconds); }

// The defaults of these getters equal what ResetAllData writes, so a new player and a reset one
// read the same.
std::string MatchStatistics::GetFastestTime() { return engine::PlayerPrefs::GetString("FastestTime", kNoTime); }
std::string MatchStatistics::GetLongestTime() { return engine::PlayerPrefs::GetString("LongestTime", "00:00"); }
std::string MatchStatistics::GetAverageTime() { return engine::PlayerPrefs::GetString("AverageTime", "00:00"); }
int MatchStatistics::GetLeastMoves() { return engine::PlayerPrefs::GetInt("LeastMoves", 2147483647); }
int MatchStatistics::GetMostMoves() { return engine::PlayerPrefs::GetInt("MostMoves", 0); }
int MatchStatistics::GetAverageMoves() { return engine::PlayerPrefs::GetInt("AverageMoves", 0); }
int MatchStatistics::GetHighestScores() { return engine::PlayerPrefs::GetInt("HighestScores", 0); }

void MatchStatistics::SaveCurrentGameStats() {
  using engine::PlayerPrefs;
  // A game is won once: showing the win again (a card taken off a foundation and put back) does
  // not count it again.
  if (gameStatsSaved) return;
  gameStatsSaved = true;
  // The won game's time in whole seconds. The clock's text reads "99:99" past 99 minutes; the
  // time itself is taken then, so that the win is never recorded as the "no win yet" mark.
  int m = 0, s = 0;
  if (!ParseTime(stringTime, m, s) || stringTime == kNoTime) {
    // Taken from the clock itself: 6125 seconds gives 102 minutes and 5 seconds. A negative time
    // counts as zero.
    auto whole = static_cast<long long>(std::floor(std::max(0.0f, GetGameTime())));
    m = static_cast<int>(std::min<long long>(whole / 60, 9999));
    s = static_cast<int>(whole % 60);
  }
  const long long seconds = m * 60LL + s;
  auto stored = [](const std::string& text, long long fallback) {
    int sm = 0, ss = 0;
    if (!MatchStatistics::ParseTime(text, sm, ss)) {
      engine::Log::Warning("A stored statistics time '" + text + "' is not mm:ss; it is taken as unset.");
      return fallback;
    }
    return sm * 60LL + ss;
  };
  const std::string fastest_text = GetFastestTime();
  // -1 means that no fastest time exists, so the first win is accepted below whatever its length.
  const long long fastest = fastest_text == kNoTime ? -1 : stored(fastest_text, -1);
  const long long longest = stored(GetLongestTime(), 0);
  const long long average = stored(GetAverageTime(), 0);
  auto write_time = [](const char* key, long long total) {
    PlayerPrefs::SetString(key, FormatTime(static_cast<int>(total / 60), static_cast<int>(total % 60)));
  };
  if (fastest < 0 || seconds < fastest) write_time("FastestTime", seconds);
  if (seconds > longest) write_time("LongestTime", seconds);
  // The count of wins before this one; both averages need it, so the raised count is written last.
  const long long w = PlayerPrefs::GetInt("WinTimes", 0);
  // Weighs the old average by its wins: 100 seconds over 3 wins and a new win of 200 give (200 +
  // 300) / 4 = 125, stored as "02:05". The division drops fractions.
  write_time("AverageTime", (seconds + average * w) / (w + 1));
  if (_moves < GetLeastMoves()) PlayerPrefs::SetInt("LeastMoves", _moves);
  if (_moves > GetMostMoves()) PlayerPrefs::SetInt("MostMoves", _moves);
  PlayerPrefs::SetInt("AverageMoves", static_cast<int>((_moves + static_cast<long long>(GetAverageMoves()) * w) / (w + 1)));
  if (_score > GetHighestScores()) PlayerPrefs::SetInt("HighestScores", _score);
  PlayerPrefs::SetInt("WinTimes", static_cast<int>(w + 1));
}

// With WinTimes at zero, the next win's averages are that win's own values. The running game's
// numbers and its gameStatsSaved flag are left alone.
void MatchStatistics::ResetAllData() {
  using engine::PlayerPrefs;
  PlayerPrefs::SetString("FastestTime", kNoTime);
  PlayerPrefs::SetString("LongestTime", "00:00");
  PlayerPrefs::SetString("AverageTime", "00:00");
  PlayerPrefs::SetInt("LeastMoves", 2147483647);
  PlayerPrefs::SetInt("MostMoves", 0);
  PlayerPrefs::SetInt("AverageMoves", 0);
  PlayerPrefs::SetInt("HighestScores", 0);
  PlayerPrefs::SetInt("WinTimes", 0);
}

ENGINE_REGISTER_CLASS(MatchStatistics, "MatchStatistics") {
  c.Base<engine::Component>().Factory();
  c.Field("isDraw3", &MatchStatistics::isDraw3);
  c.Field("timeText", &MatchStatistics::timeText);
  c.Field("movesText", &MatchStatistics::movesText);
  c.Field("scoreText", &MatchStatistics::scoreText);
  c.Field("scoreType", &MatchStatistics::scoreType);
  // Registered as properties rather than fields, so a write by name goes through the setter and
  // redraws the label.
  c.Property("score", &MatchStatistics::score, &MatchStatistics::set_score);
  c.Property("vegasScore", &MatchStatistics::vegasScore, &MatchStatistics::set_vegasScore);
  c.Property("moves", &MatchStatistics::moves, &MatchStatistics::set_moves);
  c.Method("ResetState", &MatchStatistics::ResetState);
  c.Method("StartTime", &MatchStatistics::StartTime);
  c.Method("StopTime", &MatchStatistics::StopTime);
  c.Method("GetGameTime", &MatchStatistics::GetGameTime);
  c.Method("OnNormalScoreToggleSetting", &MatchStatistics::OnNormalScoreToggleSetting);
  c.Method("OnVegasScoreToggleSetting", &MatchStatistics::OnVegasScoreToggleSetting);
  c.Method("OnDraw3ToggleSetting", &MatchStatistics::OnDraw3ToggleSetting);
  c.Method("RefreshPointsText", &MatchStatistics::RefreshPointsText);
  c.Method("RefreshMovesText", &MatchStatistics::RefreshMovesText);
  c.Method("SaveCurrentGameStats", &MatchStatistics::SaveCurrentGameStats);
  c.Method("ResetAllData", &MatchStatistics::ResetAllData);
  c.StaticProperty("instance", [] { return MatchStatistics::instance.Get(); });
}
