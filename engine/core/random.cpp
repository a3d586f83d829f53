#include "engine/core/random.h"

#include <algorithm>
#include <random>

namespace engine {

namespace {
std::mt19937& Generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}
// A float in [0, 1], both ends included: 2^24 + 1 equally likely steps.
float UnitInclusive() {
  std::uniform_int_distribution<std::uint32_t> d(0, 1u << 24);
  return static_cast<float>(d(Generator())) / static_cast<float>(1u << 24);
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Generator().seed(seed); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<long long> d(min, static_cast<long long>(max) - 1);
  return static_cast<int>(d(Generator()));
}

float Random::Range(float min, float max) {
  if (max < min) std::swap(min, max);
  // Rounding of min + span * u may step one unit past max; the ends are included, never passed.
  return std::clamp(min + (max - min) * UnitInclusive(), min, max);
}

float Random::Value() { return UnitInclusive(); }

}  // namespace engine
