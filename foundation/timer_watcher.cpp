/*
 * Times a step with a pooled stopwatch, which is started on construction and stopped, logged,
 * zeroed and handed back on disposal.
 */
#include "foundation/timer_watcher.h"

#include "engine/core/log.h"

void Stopwatch::Start() {
  if (running_) return;
  started_ = std::chrono::steady_clock::now();
  running_ = true;
}

void Stopwatch::Stop() {
  if (!running_) return;
  // Adds to earlier runs, so Start and Stop pairs accumulate until Reset.
  elapsed_ += std::chrono::steady_clock::now() - started_;
  running_ = false;
}

void Stopwatch::Reset() {
  elapsed_ = {};
  running_ = false;
}

std::int64_t Stopwatch::ElapsedMilliseconds() const {
  auto total = elapsed_;
  if (running_) total += std::chrono::steady_clock::now() - started_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
}

Base::Pool::ObjectPool<Stopwatch> TimerWatcher::watcherPool(8);

TimerWatcher::TimerWatcher(std::string pTag) : watcher(watcherPool.New()), tag(std::move(pTag)) { watcher->Start(); }

TimerWatcher::~TimerWatcher() { Dispose(); }

void TimerWatcher::Dispose() {
  if (!watcher) return;
  watcher->Stop();
  engine::Log::InfoF("<b>{0}</b> step cost time:<b>{1}(ms)</b>", tag, watcher->ElapsedMilliseconds());
  // The constructor only calls Start, so a stopwatch stored without this would carry its old time
  // into the next measurement.
  watcher->Reset();
  watcherPool.Store(std::move(watcher));
  watcher.reset();
}
