/*
 * Runs one timer record: after a delay it calls the update callback, then again once per interval
 * up to the invoke count. SetTimer must fill the record first, and each UpdateTimer call adds one
 * fixed time step. UpdateTimer does not call FinalCallback; ShouldClear tells the caller when the
 * time is used up.
 */
#include "foundation/timer.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine.h"

namespace foundation {

// Resets all progress, so a used record can be filled again. A negative interval becomes 0 and
// zero iterations become 1.
void TimerRecord::SetTimer(std::uint32_t id, float pDelay, float pInterval, std::uint32_t iterations,
                           FinalAction finalCallback, UpdateAction updateCallback) {
  delay = pDelay;
  Id = id;
  interval = pInterval < 0.0f ? 0.0f : pInterval;
  invokeCount = iterations == 0 ? 1u : iterations;
  finalDelegate = std::move(finalCallback);
  updateDelegate = std::move(updateCallback);
  bIsPaused = false;
  bIsEnd = false;
  currentInvokeCount = 0;
  currentCycleElapsedTime = 0.0f;
  elapsedTime = 0.0f;
}

void TimerRecord::UpdateTimer() {
  if (bIsPaused || bIsEnd) return;
  elapsedTime += engine::Time::FixedDeltaTime();
  if (elapsedTime < delay) return;
  if (currentInvokeCount == 0) {
    currentInvokeCount = 1;
    UpdateAction update = updateDelegate;  // the record may be cleared or refilled by the call
    if (update) update(delay);
  } else if (currentInvokeCount < invokeCount) {
    // Derived from the total time, so lateness does not build up. With delay 1, interval 0.5, one
    // call made and 1.75 elapsed, the cycle is 0.75: the second call fires and 0.25 carries over.
    const float cycle = elapsedTime - delay - interval * static_cast<float>(currentInvokeCount - 1);
    currentCycleElapsedTime = cycle;
    if (cycle >= interval) {
      ++currentInvokeCount;
      currentCycleElapsedTime = cycle - interval;
      UpdateAction update = updateDelegate;
      if (update) update(interval);
    }
  }
}

void TimerRecord::FinalCallback() {
  // Set before the callback, so that a SetTimer call made inside it is not overwritten afterwards.
  bIsEnd = true;
  FinalAction final_action = finalDelegate;
  if (final_action) final_action();
}

bool TimerRecord::ShouldClear() const {
  if (Endless()) return false;
  return std::max(delay + interval * static_cast<float>(invokeCount) - elapsedTime, 0.0f) == 0.0f;
}

float TimerRecord::RemainingTime() const {
  if (Endless()) return 4294967296.0f;
  return std::max(delay + interval * static_cast<float>(invokeCount) - elapsedTime, 0.0f);
}

void TimerRecord::Dispose() {
  finalDelegate = nullptr;
  updateDelegate = nullptr;
}

}  // namespace foundation
