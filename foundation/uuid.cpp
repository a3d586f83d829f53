/*
 * Adds a pseudo-random number to a hash of the object's address, so repeated calls on one object
 * normally give different values.
 */
#include "foundation/uuid.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <limits>

namespace {
// 100-nanosecond ticks of the current local wall-clock time since 0001-01-01 00:00.
std::uint64_t LocalTicks() {
  using namespace std::chrono;
  constexpr std::int64_t kSecondsFrom0001To1970 = 62135596800;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  std::int64_t ticks_since_1970 = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(now.time_since_epoch()).count();
  // tm_gmtoff is in seconds, so it joins the epoch offset before the scaling to ticks.
  return static_cast<std::uint64_t>(ticks_since_1970 + (kSecondsFrom0001To1970 + local.tm_gmtoff) * 10000000);
}
}  // namespace

std::int32_t UUID::GetHashCode() {
  // The upper word changes once in 2^32 ticks, about 429 seconds.
  if (!ro) ro.emplace(static_cast<std::uint32_t>(LocalTicks() >> 32));
  std::uniform_int_distribution<std::int32_t> next(0, std::numeric_limits<std::int32_t>::max() - 1);
  auto identity = static_cast<std::uint32_t>(std::hash<const void*>{}(this));
  return static_cast<std::int32_t>(identity + static_cast<std::uint32_t>(next(*ro)));
}
