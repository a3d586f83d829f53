#pragma once
// UUID: a randomised hash code (the object's identity hash plus a pseudo-random number).
// Main thread only.

#include <cstdint>
#include <optional>
#include <random>

class UUID {
 public:
  // On the first call seeds the generator with the upper 32 bits of the current local time in
  // 100-nanosecond ticks since 0001-01-01; returns this object's identity hash plus the next
  // non-negative random number, in 32-bit arithmetic that wraps.
  std::int32_t GetHashCode();

 private:
  std::optional<std::mt19937> ro;  // none until first needed
};
