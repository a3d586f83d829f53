/*
 * Keeps a quit request in a lock-free flag that stays set, however often it is polled, until
 * Clear.
 */
#include "engine/core/quit_signal.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<bool> g_raised{false};
std::atomic<QuitSignal::Interrupter> g_interrupter{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<QuitSignal::Interrupter>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");
}  // namespace

void QuitSignal::Raise(int signal_number) noexcept {
  g_raised.store(true);
  // Loaded once, so the pointer tested is the one called even if SetInterrupter stores null
  // meanwhile.
  if (Interrupter interrupter = g_interrupter.load()) interrupter(signal_number);
}

// Relaxed is enough: no other data is published through the flag.
bool QuitSignal::Raised() noexcept { return g_raised.load(std::memory_order_relaxed); }

void QuitSignal::Clear() noexcept { g_raised.store(false); }

void QuitSignal::SetInterrupter(Interrupter interrupter) noexcept { g_interrupter.store(interrupter); }

}  // namespace engine
