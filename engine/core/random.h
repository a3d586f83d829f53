#pragma once
// The engine's shared random generator. Integer ranges exclude the upper bound; float ranges
// include both ends. Seedable for tests. Main thread only.

#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(std::uint32_t seed);
  // min <= result < max; returns min when max <= min.
  static int Range(int min, int max);
  // min <= result <= max (either order).
  static float Range(float min, float max);
  static float Value();  // 0 <= result <= 1
};

}  // namespace engine
