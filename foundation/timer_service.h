#pragma once
// BasicTimerManager<Derived, Record>: the one implementation behind the two timer services,
// TimerManager (records Timer) and the Solitaire game's TimerManager_K (records Timer_K). Each
// public class derives from it and so has the same members; the member definitions live in
// timer_service_impl.h and are instantiated once, in the public class's own .cpp file.
//
// The service is an engine component advanced once per fixed step, so its timers run in scaled
// game time and stand still while the time scale is 0. It is constructed paused and ignores fixed
// steps until Init; before Init every start operation logs an error and gives id 0 (never a
// timer's id), and the stop, pause and dispose operations do nothing.
//
// A fixed step advances the registered timers in start order. The list of ids is read again
// before every index, so a timer started by a callback during the step is advanced in the same
// step. StopTimer takes its id out of the list at once (the ids behind it move up one place: when
// a callback stops the timer being advanced, or one before it, the next timer is not advanced in
// that step); timers that end by themselves leave the list after the pass. An exception from a
// callback is logged as an error and the step goes on; the timer of a final callback that raised
// is removed all the same. Ids count from 1 and are never reused while the service lives (Init
// keeps the counter).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/object_pool.h"
#include "foundation/singleton.h"
#include "foundation/timer.h"

namespace foundation {

template <class Derived, class Record>
class BasicTimerManager : public MonoSingleton<Derived> {
 public:
  using FinalAction = TimerRecord::FinalAction;
  using UpdateAction = TimerRecord::UpdateAction;

  static constexpr int initTimerNum = 8;

  // Makes the service run: a new pool with initial capacity `count`, and empty id lists and
  // registry (earlier timers are dropped without callbacks). The id counter keeps its value.
  void Init(int count);

  // An endless timer whose delay and interval are both `interval`; no final callback.
  std::uint32_t StartLoopableTimer(float interval, UpdateAction updateCallback);
  // An endless timer; no final callback.
  std::uint32_t StartLoopableTimer(float delay, float interval, UpdateAction updateCallback);
  // A one-shot: the final callback once `delay` seconds have run.
  std::uint32_t StartTimer(float delay, FinalAction finalCallback);
  // The general timer (iterations = TimerRecord::INFINITE: without end).
  std::uint32_t StartTimer(float delay, float interval, std::uint32_t iterations, FinalAction finalCallback,
                           UpdateAction updateCallback);

  // Removes a registered timer without calling anything; an unknown id does nothing.
  void StopTimer(std::uint32_t id);
  // The timer's pause flag; false for an unknown id.
  bool IsPaused(std::uint32_t id) const;
  // The pause flag of the first-started timer whose final callback equals `finalCallback` (an
  // empty one matches timers without a final callback); false when none does.
  bool IsPaused(const FinalAction& finalCallback) const;
  void SetPaused(std::uint32_t id, bool bPause);
  void SetPaused(const FinalAction& finalCallback, bool bPause);
  // Drops every timer without calling anything: their callbacks are cleared, the registry and
  // the id lists emptied. Starting timers afterwards needs no new Init.
  void Dispose();

  // One step of every registered timer (called by the engine each fixed step).
  void FixedUpdate() override;

 protected:
  BasicTimerManager() = default;

 private:
  std::uint32_t Start(float delay, float interval, std::uint32_t iterations, FinalAction finalCallback,
                      UpdateAction updateCallback, const char* operation);
  Record* Find(std::uint32_t id) const;
  Record* FindByFinal(const FinalAction& finalCallback) const;
  template <class F>
  void Guarded(const char* which, std::uint32_t id, F&& call);

  Base::Pool::ObjectPool<Record> timerPool;
  std::vector<std::uint32_t> timerKeys;   // registered ids in start order (always ascending)
  std::vector<std::uint32_t> removeKeys;  // ids that ended during the current step
  std::unordered_map<std::uint32_t, std::shared_ptr<Record>> timersDict;
  bool bPaused = true;
  std::uint32_t autoTimerId = 0;
  // Counts the times Dispose or Init emptied the lists, so that a step whose callback did so goes
  // on at the start of the new list (where timers started after it are).
  std::uint64_t listEpoch = 0;
};

}  // namespace foundation
