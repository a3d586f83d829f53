/*
 * Turns the card enumerations into text, draws random numbers and registers the enumerations and
 * two component classes with the engine under string names. Each random draw builds its own
 * generator: FreshGenerator seeds it from a new random identifier, or from the shared seeded
 * sequence once Randomizer::Seed has been called. To repeat a run, Seed must therefore come before
 * the first draw and the draws must keep their order.
 */
#include "solitaire/enums.h"

#include <functional>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>


std::string Enums::ToString(CardColor c) {
  switch (c) {
    case CardColor::clubs: return "clubs";
    case CardColor::diamonds: return "diamonds";
    case CardColor::hearts: return "hearts";
    case CardColor::spades: return "spades";
    default: return "None";
  }
}

// The names start at Ace = 1, so Seven (7) reads names[6]; a value outside 1 to 13 comes back as
// its number, for example "14".
std::string Enums::ToString(CardValue v) {
  static const char* const names[] = {"Ace", "Two", "Three", "Four", "Five", "Six", "Seven",
                                      "Eight", "Nine", "Ten", "Jack", "Queen", "King"};
  int i = static_cast<int>(v);
  return i >= 1 && i <= 13 ? names[i - 1] : std::to_string(i);
}

namespace {
// A new random 128-bit identifier in the usual text form, as a GUID would be.
std::string NewGuidText() {
  // Four 32-bit words give 32 hex digits; with four hyphens and the closing zero that is 37
  // characters, which fits the 40-byte buffer.
  static std::random_device device;
  char buf[40];
  std::uint32_t w[4] = {device(), device(), device(), device()};
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xffff, w[2] >> 16,
                w[2] & 0xffff, w[3]);
  return buf;
}

// Set by Randomizer::Seed: where each fresh generator's seed comes from instead.
std::optional<std::mt19937>& SeedSource() {
  // Stays empty until Seed is called, and emptiness is what selects the random path in
  // FreshGenerator.
  static std::optional<std::mt19937> source;
  return source;
}

std::mt19937 FreshGenerator() {
  // Taking one number advances the shared sequence, so two successive generators get different
  // seeds.
  if (auto& source = SeedSource()) return std::mt19937((*source)());
  return std::mt19937(static_cast<std::uint32_t>(std::hash<std::string>{}(NewGuidText())));
}
}  // namespace

// Seeding again replaces the sequence and starts it from its beginning.
void Randomizer::Seed(std::uint32_t seed) { SeedSource().emplace(seed); }

int Randomizer::GetRandomNumber(int min, int max) {
  // The distribution needs min <= max - 1. This early return also takes nothing from the seeded
  // sequence.
  if (max <= min) return min;
  std::uniform_int_distribution<int> d(min, max - 1);
  auto g = FreshGenerator();
  return d(g);
}

float Randomizer::GetRandomNumber(float min, float max) {
  if (max <= min) return min;
  // The distribution leaves out its upper bound, so the bound is moved one representable step past
  // max to let max itself be drawn; std::min below cuts off anything beyond it.
  std::uniform_real_distribution<float> d(min, std::nextafter(max, max + 1.0f));
  auto g = FreshGenerator();
  return std::min(d(g), max);
}

ENGINE_REGISTER_ENUM(Enums::CardColor, "Enums.CardColor") {
  e.Value("None", Enums::CardColor::None);
  e.Value("clubs", Enums::CardColor::clubs);
  e.Value("diamonds", Enums::CardColor::diamonds);
  e.Value("hearts", Enums::CardColor::hearts);
  e.Value("spades", Enums::CardColor::spades);
}
ENGINE_REGISTER_ENUM(Enums::CardValue, "Enums.CardValue") {
  for (int i = 1; i <= 13; ++i) e.Value(Enums::ToString(static_cast<Enums::CardValue>(i)), static_cast<Enums::CardValue>(i));
}
ENGINE_REGISTER_ENUM(Enums::LerpType, "Enums.LerpType") {
  e.Value("hermite", Enums::LerpType::hermite);
  e.Value("sinerp", Enums::LerpType::sinerp);
  e.Value("coserp", Enums::LerpType::coserp);
  e.Value("berp", Enums::LerpType::berp);
  e.Value("clerp", Enums::LerpType::clerp);
  e.Value("lerp", Enums::LerpType::lerp);
}
ENGINE_REGISTER_ENUM(ScoreType, "ScoreType") {
  e.Value("none", ScoreType::none);
  e.Value("normal", ScoreType::normal);
  e.Value("vegas", ScoreType::vegas);
}
ENGINE_REGISTER_ENUM(AnimationStatus, "AnimationStatus") {
  e.Value("none", AnimationStatus::none);
  e.Value("inProgress", AnimationStatus::inProgress);
}
ENGINE_REGISTER_CLASS(Enums, "Enums") { c.Base<engine::Component>().Factory(); }
ENGINE_REGISTER_CLASS(Randomizer, "Randomizer") { c.Base<engine::Component>().Factory(); }
