/*
 * Builds the app's timer service from the shared template and binds it for the scripts. Names with
 * several overloads go through lambdas, whose parameter lists pick the member to call, because a
 * bare member pointer would be ambiguous; names with one signature are bound directly.
 */
#include "foundation/timer_manager.h"

#include "foundation/timer_service_impl.h"

template class foundation::BasicTimerManager<TimerManager, Timer>;

// Every public member is offered to the scripts.
ENGINE_REGISTER_CLASS(TimerManager, "TimerManager") {
  using Final = TimerManager::FinalAction;
  using Update = TimerManager::UpdateAction;
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", &TimerManager::Instance);
  c.StaticField("initTimerNum", &TimerManager::initTimerNum);
  c.Method("Init", &TimerManager::Init);
  c.Method("StartLoopableTimer",
           [](TimerManager& m, float interval, Update update) { return m.StartLoopableTimer(interval, update); });
  // Parameter order matters here: the delay comes before the interval, and both are plain floats.
  c.Method("StartLoopableTimer", [](TimerManager& m, float delay, float interval, Update update) {
    return m.StartLoopableTimer(delay, interval, update);
  });
  c.Method("StartTimer", [](TimerManager& m, float delay, Final final_cb) { return m.StartTimer(delay, final_cb); });
  c.Method("StartTimer",
           [](TimerManager& m, float delay, float interval, std::uint32_t iterations, Final final_cb, Update update) {
             return m.StartTimer(delay, interval, iterations, final_cb, update);
           });
  c.Method("StopTimer", &TimerManager::StopTimer);
  c.Method("IsPaused", [](TimerManager& m, std::uint32_t id) { return m.IsPaused(id); });
  c.Method("IsPaused", [](TimerManager& m, Final final_cb) { return m.IsPaused(final_cb); });
  c.Method("SetPaused", [](TimerManager& m, std::uint32_t id, bool pause) { m.SetPaused(id, pause); });
  c.Method("SetPaused", [](TimerManager& m, Final final_cb, bool pause) { m.SetPaused(final_cb, pause); });
  c.Method("Dispose", &TimerManager::Dispose);
}
