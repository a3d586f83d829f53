/*
 * Keeps one process-wide count of unfinished background work: Begin raises it and hands out a
 * token, Done lowers it, and WaitIdle sleeps until it reaches zero or the timeout passes.
 */
#include "engine/core/background_work.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {

namespace {
struct Counter {
  std::mutex mutex;
  std::condition_variable idle;
  int pending = 0;
};
Counter& State() {
  static Counter* counter = new Counter();  // never destroyed: work may end during exit
  return *counter;
}
}  // namespace

BackgroundWork::Token BackgroundWork::Begin() {
  Counter& c = State();
  std::lock_guard lock(c.mutex);
  ++c.pending;
  return Token(true);
}

void BackgroundWork::Token::Done() {
  // The exchange lets a single caller through, so a repeated Done, or the destructor after it,
  // cannot lower the count twice.
  if (!active_.exchange(false)) return;
  Counter& c = State();
  {
    std::lock_guard lock(c.mutex);
    --c.pending;
  }
  c.idle.notify_all();
}

int BackgroundWork::Pending() {
  Counter& c = State();
  std::lock_guard lock(c.mutex);
  return c.pending;
}

bool BackgroundWork::WaitIdle(double timeout_seconds) {
  Counter& c = State();
  std::unique_lock lock(c.mutex);
  return c.idle.wait_for(lock, std::chrono::duration<double>(timeout_seconds), [&] { return c.pending == 0; });
}

}  // namespace engine
