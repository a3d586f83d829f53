#pragma once
// The running game's numbers (score, Vegas score, moves, clock) with their HUD labels, the two
// game options, and the lifetime statistics kept in the player preferences.

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "solitaire/enums.h"

struct TimeToString {
  static std::string GetTimeStringMSFormat(float time);
  static std::string GetTimeStringHMSFormat(float time);
  static std::string GetTimeStringDHFormat(float time);
  static std::string GetLongTimeString(float time);
};

class MatchStatistics : public engine::Component {
 public:
  static inline engine::Ref<MatchStatistics> instance;

  bool isDraw3 = false;
  engine::Ref<engine::ui::Text> timeText, movesText, scoreText;
  float startTime = 0;
  float totalTime = 0;
  bool timeRun = false;
  ScoreType scoreType = ScoreType::normal;
  std::string stringTime = "00:00";
  // The running game's win was entered into the statistics (once per game).
  bool gameStatsSaved = false;

  void Awake() override;
  void Update() override { ShowTime(); }

  int score() const { return _score; }
  void set_score(int v);
  int vegasScore() const { return _vegasScore; }
  void set_vegasScore(int v);
  int moves() const { return _moves; }
  void set_moves(int v);
  // Adds to the standard score without refreshing its label.
  void AddScore(int amount) { _score += amount; }

  void ResetState();
  void StartTime() { timeRun = true; }
  void StopTime() { timeRun = false; }
  float GetGameTime() const { return totalTime - startTime; }
  bool IsVegasGame() const { return scoreType == ScoreType::vegas; }
  std::string GetStringScoreType() const;
  void OnNormalScoreToggleSetting(bool state);
  void OnVegasScoreToggleSetting(bool state);
  void OnDraw3ToggleSetting(bool state) { isDraw3 = state; }
  void ChangeScoringType(ScoreType type);
  void RefreshPointsText();
  void RefreshMovesText();
  void ShowTime();

  void SaveCurrentGameStats();
  void ResetAllData();
  static std::string GetFastestTime();
  static std::string GetLongestTime();
  static std::string GetAverageTime();
  static int GetLeastMoves();
  static int GetMostMoves();
  static int GetAverageMoves();
  static int GetHighestScores();

  // "mm:ss" read as minutes and seconds; false when the text is not two whole numbers around ':'.
  static bool ParseTime(const std::string& text, int& minutes, int& seconds);
  // Minutes and seconds written as "mm:ss" (at least two digits each).
  static std::string FormatTime(int minutes, int seconds);

 private:
  int _score = 0;
  int _moves = 0;
  int _vegasScore = 0;
};
