#pragma once
// TimerWatcher: a stopwatch that logs how long a step took. Constructing one takes a stopwatch
// from the shared pool and starts it; Dispose (or the destructor, if Dispose was not called) logs
// "<b>tag</b> step cost time:<b>N(ms)</b>" and returns the stopwatch. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/object_pool.h"

// A stopwatch on the steady clock.
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();  // stopped, nothing elapsed
  bool IsRunning() const { return running_; }
  std::int64_t ElapsedMilliseconds() const;

 private:
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::duration elapsed_{};
  bool running_ = false;
};

class TimerWatcher {
 public:
  explicit TimerWatcher(std::string pTag);
  ~TimerWatcher();
  TimerWatcher(const TimerWatcher&) = delete;
  TimerWatcher& operator=(const TimerWatcher&) = delete;

  // Logs the elapsed time and returns the stopwatch; later calls do nothing.
  void Dispose();

  static Base::Pool::ObjectPool<Stopwatch> watcherPool;  // initial capacity 8

 private:
  std::shared_ptr<Stopwatch> watcher;
  std::string tag;
};
