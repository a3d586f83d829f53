#pragma once
// TimerManager: the app's timer service and the scripts' timer API (see timer_service.h for
// the behaviour). The one instance is TimerManager::Instance(), an object of its own kept across
// scene loads; the host calls Init(8) at start-up, and until then the service ignores its fixed
// steps and starts no timers.

#include "foundation/timer.h"
#include "foundation/timer_service.h"

class TimerManager : public foundation::BasicTimerManager<TimerManager, Timer> {
 public:
  TimerManager() = default;
};
