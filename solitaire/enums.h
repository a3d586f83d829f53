#pragma once
// The game's enumerations, fixed numbers and random numbers.

#include <array>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "solitaire/screen_orientation_switcher.h"  // ScreenOrientationSwitcher::isPortrait

// Holder of the game's enumerations; also a scene component class without behaviour.
class Enums : public engine::Component {
 public:
  enum class CardColor { None = -1, clubs = 0, diamonds = 1, hearts = 2, spades = 3 };
  enum class CardValue { Ace = 1, Two, Three, Four, Five, Six, Seven, Eight, Nine, Ten, Jack, Queen, King };
  enum class LerpType { hermite = 0, sinerp = 1, coserp = 2, berp = 3, clerp = 4, lerp = 5 };

  static std::string ToString(CardColor c);
  static std::string ToString(CardValue v);
};

enum class ScoreType { none = 0, normal = 1, vegas = 2 };
enum class AnimationStatus { none = 0, inProgress = 1 };

struct Constants {
  static constexpr int TURN_OVER_CARD_POINTS = 5;
  static constexpr int WASTE2TABLEAU_POINTS = 5;
  static constexpr int WASTE2FOUNDATIONS_POINTS = 15;
  static constexpr int TABLEAU2FOUNDATIONS_POINTS = 10;
  static constexpr int REFRESHSTOCKCARD = -10;
  static constexpr int FOUNDATION2TABLEAU_POINTS = -15;
  static constexpr int NUMBER_OF_FULL_COLOR_CARDS = 13;
  static constexpr int VEGAS_SCORE_PER_CARD = 5;
  static constexpr int NUMBER_OF_TABLEAUS = 7;
  static constexpr float AUTOCOMPLETE_TIME_SCALE = 1.5f;
  static constexpr int STOCK_START_INDEX = 28;
  static constexpr int CARDS_IN_DECK = 52;
  static constexpr int CARDS_IN_COLOR = 13;
  static constexpr int CARDS_COLORS = 4;
  static constexpr float TABLEAU_SPACING = -135.0f;
  static constexpr float LANDSCAPE_TABLEAU_SPACING = -140.0f;
  static constexpr float ANIM_TIME = 0.208f;
  static constexpr float STOCK_ANIM_TIME = 0.125f;
  static constexpr float MOVE_ANIM_TIME = 0.33f;
  static constexpr float HINT_ANIM_TIME = 0.5f;
  static constexpr float SOUND_LOCK_TIME = 0.075f;
  static constexpr float CARD_SIZE_ANIM_SPEED = 0.33f;
  static constexpr float TOP_BAR_SIZE = 80.0f;
  static constexpr engine::Vector2 vectorZero{0, 0};
  static constexpr engine::Vector2 vectorHalf{0.5f, 0.5f};
  static constexpr engine::Vector2 baseCardSize{140, 194};
  static constexpr engine::Vector3 vectorRight{1, 0, 0};
  static constexpr engine::Vector3 vectorOne{1, 1, 1};
  static constexpr engine::Vector3 vectorZoom{1.1f, 1.1f, 0};
  static constexpr engine::Vector3 rotationZ180{0, 0, 180};
  static constexpr engine::Vector3 rotationZ0{0, 0, 0};
  static constexpr std::array<int, 7> availableCardsIndexes{0, 2, 5, 9, 14, 20, 27};
};

// Random numbers, each drawn from a generator seeded afresh from a new GUID's hash; after Seed,
// from a generator seeded afresh from one seeded sequence, so that a run can be repeated.
class Randomizer : public engine::Component {
 public:
  // Every later draw repeats what a run seeded alike drew (the same deals).
  static void Seed(std::uint32_t seed);
  // From min to max - 1 (min when max <= min).
  static int GetRandomNumber(int min, int max);
  // From min to max, both included.
  static float GetRandomNumber(float min, float max);
};
