#pragma once
// Member definitions of BasicTimerManager. Included only by the .cpp file of each public timer
// service, which instantiates the template once:
//   template class foundation::BasicTimerManager<TimerManager, Timer>;

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "foundation/timer_service.h"

namespace foundation {

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::Init(int count) {
  // New containers; the old ones are released only when the service is consistent again (a
  // released callback may call back here). A step that is running (Init called from a callback)
  // sees the empty list and ends its pass.
  auto old_pool = std::exchange(timerPool, Base::Pool::ObjectPool<Record>(count));
  auto old_keys = std::exchange(timerKeys, std::vector<std::uint32_t>());
  auto old_registry = std::exchange(timersDict, std::unordered_map<std::uint32_t, std::shared_ptr<Record>>());
  auto old_removed = std::exchange(removeKeys, std::vector<std::uint32_t>());
  ++listEpoch;
  timerKeys.reserve(initTimerNum);
  timersDict.reserve(initTimerNum);
  removeKeys.reserve(initTimerNum);
  bPaused = false;
}

template <class Derived, class Record>
std::uint32_t BasicTimerManager<Derived, Record>::StartLoopableTimer(float interval, UpdateAction updateCallback) {
  return Start(interval, interval, TimerRecord::INFINITE, nullptr, std::move(updateCallback), "StartLoopableTimer");
}

template <class Derived, class Record>
std::uint32_t BasicTimerManager<Derived, Record>::StartLoopableTimer(float delay, float interval,
                                                                     UpdateAction updateCallback) {
  return Start(delay, interval, TimerRecord::INFINITE, nullptr, std::move(updateCallback), "StartLoopableTimer");
}

template <class Derived, class Record>
std::uint32_t BasicTimerManager<Derived, Record>::StartTimer(float delay, FinalAction finalCallback) {
  return Start(delay, 0.0f, 1, std::move(finalCallback), nullptr, "StartTimer");
}

template <class Derived, class Record>
std::uint32_t BasicTimerManager<Derived, Record>::StartTimer(float delay, float interval, std::uint32_t iterations,
                                                             FinalAction finalCallback, UpdateAction updateCallback) {
  return Start(delay, interval, iterations, std::move(finalCallback), std::move(updateCallback), "StartTimer");
}

template <class Derived, class Record>
std::uint32_t BasicTimerManager<Derived, Record>::Start(float delay, float interval, std::uint32_t iterations,
                                                        FinalAction finalCallback, UpdateAction updateCallback,
                                                        const char* operation) {
  if (bPaused) {
    const std::string name = engine::TypeName<Derived>();
    engine::Log::Error(engine::Format(
        "{0}.{1} was called before {0}.Init: no timer was started (id 0). Call Init once at start-up.", name,
        operation));
    return 0;
  }
  std::shared_ptr<Record> timer = timerPool.New();
  const std::uint32_t id = ++autoTimerId;
  timer->SetTimer(id, delay, interval, iterations, std::move(finalCallback), std::move(updateCallback));
  timerKeys.push_back(id);
  timersDict.emplace(id, std::move(timer));
  return id;
}

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::StopTimer(std::uint32_t id) {
  auto it = timersDict.find(id);
  if (it == timersDict.end()) return;
  std::shared_ptr<Record> timer = std::move(it->second);
  timersDict.erase(it);
  // Ids are appended in increasing order and removals keep the order, so the list is sorted.
  auto key = std::lower_bound(timerKeys.begin(), timerKeys.end(), id);
  if (key != timerKeys.end() && *key == id) timerKeys.erase(key);
  // The pooled record lets go of its callbacks (and what they hold) now, not on its next use.
  timer->Dispose();
  timerPool.Store(std::move(timer));
}

template <class Derived, class Record>
Record* BasicTimerManager<Derived, Record>::Find(std::uint32_t id) const {
  auto it = timersDict.find(id);
  return it == timersDict.end() ? nullptr : it->second.get();
}

template <class Derived, class Record>
Record* BasicTimerManager<Derived, Record>::FindByFinal(const FinalAction& finalCallback) const {
  for (std::uint32_t id : timerKeys) {
    Record* timer = Find(id);
    if (timer && timer->FinalDelegate() == finalCallback) return timer;
  }
  return nullptr;
}

template <class Derived, class Record>
bool BasicTimerManager<Derived, Record>::IsPaused(std::uint32_t id) const {
  const Record* timer = Find(id);
  return timer && timer->IsPaused();
}

template <class Derived, class Record>
bool BasicTimerManager<Derived, Record>::IsPaused(const FinalAction& finalCallback) const {
  const Record* timer = FindByFinal(finalCallback);
  return timer && timer->IsPaused();
}

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::SetPaused(std::uint32_t id, bool bPause) {
  if (Record* timer = Find(id)) timer->SetPaused(bPause);
}

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::SetPaused(const FinalAction& finalCallback, bool bPause) {
  if (Record* timer = FindByFinal(finalCallback)) timer->SetPaused(bPause);
}

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::Dispose() {
  // Taken out first: clearing a callback may release objects whose destructors call back here.
  auto registry = std::move(timersDict);
  timersDict.clear();
  timerKeys.clear();
  removeKeys.clear();
  ++listEpoch;
  for (auto& [id, timer] : registry) timer->Dispose();
}

template <class Derived, class Record>
template <class F>
void BasicTimerManager<Derived, Record>::Guarded(const char* which, std::uint32_t id, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    engine::Log::Error(engine::Format("{0}: the {1} callback of timer {2} raised an exception: {3}",
                                      engine::TypeName<Derived>(), which, id, engine::Log::Describe(e)));
  } catch (...) {
    engine::Log::Error(engine::Format("{0}: the {1} callback of timer {2} raised an unknown exception",
                                      engine::TypeName<Derived>(), which, id));
  }
}

template <class Derived, class Record>
void BasicTimerManager<Derived, Record>::FixedUpdate() {
  if (bPaused) return;
  // The length is read again before every index: callbacks may start and stop timers. A callback
  // that emptied the lists (Dispose, Init) restarts the walk at the new list's first place, so
  // timers it started afterwards are advanced in this step too.
  std::size_t index = 0;
  while (index < timerKeys.size()) {
    const std::uint64_t epoch = listEpoch;
    const std::uint32_t id = timerKeys[index];
    auto next = [&] { index = listEpoch == epoch ? index + 1 : 0; };
    auto it = timersDict.find(id);
    if (it == timersDict.end()) {
      next();
      continue;
    }
    // Held here: a callback may stop the timer (its record goes back to the pool and may be
    // refilled for a new timer), dispose the service or call Init (the pool is replaced).
    std::shared_ptr<Record> timer = it->second;
    Guarded("update", id, [&] { timer->UpdateTimer(); });
    if (!Find(id) || !timer->ShouldClear()) {  // stopped or disposed by a callback; ids are never reused
      next();
      continue;
    }
    Guarded("final", id, [&] { timer->FinalCallback(); });
    auto still = timersDict.find(id);
    if (still != timersDict.end()) {
      timersDict.erase(still);
      timer->Dispose();
      removeKeys.push_back(id);
      timerPool.Store(std::move(timer));
    }
    next();
  }
  if (removeKeys.empty()) return;
  std::sort(removeKeys.begin(), removeKeys.end());
  std::erase_if(timerKeys,
                [&](std::uint32_t id) { return std::binary_search(removeKeys.begin(), removeKeys.end(), id); });
  removeKeys.clear();
}

}  // namespace foundation
