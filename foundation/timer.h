#pragma once
// The timer record of the timer services (TimerManager, TimerManager_K): one timer's delay,
// interval, repeat count, callbacks and progress. Records are pooled by their service and reused
// as they come back; SetTimer fills every field anew.
//
// A timer with delay d, interval i and N iterations runs in fixed steps: its updates come when its
// running time reaches d, d + i, ..., d + (N - 1) * i (the first with the argument d, the others
// with i), at most one per step, and its final callback when the running time reaches d + N * i.
// N = INFINITE with i above 0 runs until stopped. All arithmetic is in 32-bit floats.
//
// The record calls copies of its callbacks, so a callback may stop, restart or dispose its own
// timer (which clears or refills this record) while it runs. After a callback returns the record
// touches none of its fields.

#include <cstdint>

#include "engine/core/callback.h"

namespace foundation {

class TimerRecord {
 public:
  using FinalAction = engine::Callback<void()>;
  using UpdateAction = engine::Callback<void(float)>;

  // The repeat count of a timer without end.
  static constexpr std::uint32_t INFINITE = 4294967295u;

  // Fills the record for a new timer: a negative interval counts as 0, 0 iterations as 1; the
  // delay is kept as given (a negative one makes the first update come in the first step).
  void SetTimer(std::uint32_t id, float pDelay, float pInterval, std::uint32_t iterations, FinalAction finalCallback,
                UpdateAction updateCallback);

  // One fixed step (engine::Time::FixedDeltaTime() seconds) of running time; may call the update
  // callback. Does nothing while paused or once ended. Exceptions of the callback reach the caller.
  void UpdateTimer();
  // Marks the timer ended, then calls the final callback, if any.
  void FinalCallback();

  // Whether the timer's time is up: never for an endless timer with an interval above 0.
  bool ShouldClear() const;
  // Seconds left until the final callback; 2^32 for an endless timer with an interval above 0.
  float RemainingTime() const;

  const FinalAction& FinalDelegate() const { return finalDelegate; }
  void SetPaused(bool paused) { bIsPaused = paused; }
  bool IsPaused() const { return bIsPaused; }
  // Clears both callbacks.
  void Dispose();

 private:
  bool Endless() const { return invokeCount == INFINITE && interval > 0.0f; }

  float interval = 0.0f;
  float elapsedTime = 0.0f;
  float delay = 0.0f;
  float currentCycleElapsedTime = 0.0f;
  std::uint32_t Id = 0;
  std::uint32_t currentInvokeCount = 0;
  std::uint32_t invokeCount = 1;
  bool bIsPaused = false;
  bool bIsEnd = false;
  FinalAction finalDelegate;
  UpdateAction updateDelegate;
};

}  // namespace foundation

// The record of TimerManager.
class Timer : public foundation::TimerRecord {};
