#pragma once
// TimerManager_K and Timer_K: the Solitaire game's own timer service and record. They have the
// members and behaviour of TimerManager and Timer (one shared implementation, timer_service.h)
// and a separate instance, pool and id counter. The Solitaire game calls Init(3) when its
// tool-allowance component is created. Not offered to the scripts.

#include "foundation/timer.h"
#include "foundation/timer_service.h"

class Timer_K : public foundation::TimerRecord {
 public:
  Timer_K() = default;  // the pool makes records with it
};

class TimerManager_K : public foundation::BasicTimerManager<TimerManager_K, Timer_K> {
 public:
  TimerManager_K() = default;
};
