#include "foundation/timer_manager_k.h"

#include "foundation/timer_service_impl.h"

template class foundation::BasicTimerManager<TimerManager_K, Timer_K>;

// Registered for scene files only (a factory, no members): the scripts are not offered this copy.
ENGINE_REGISTER_CLASS(TimerManager_K, "TimerManager_K") { c.Base<engine::Component>().Factory(); }
