#pragma once
// The main-thread queue through which the SDK stand-ins deliver their results, callbacks and
// events. An action posted here runs on the main thread, in the Update phase of a later frame
// (never inside the call that posted it), once `delay_seconds` of real time have passed.
//
// The queue belongs to the running engine: it is drained by a hidden component ("SdkDispatcher",
// kept across scene loads, made on the first post), and actions posted under an earlier engine
// are dropped when a new engine posts. Actions run in the order they were posted among those due;
// an exception from one is logged and the others still run. Main thread only.

#include <cstddef>
#include <functional>

namespace engine::sdk {

// Needs a running engine; without one the action is dropped with an error log.
void Dispatch(std::function<void()> action, double delay_seconds = 0.0);

// Actions waiting in the queue of the running engine (for tests and tools).
std::size_t PendingDispatches();

}  // namespace engine::sdk
