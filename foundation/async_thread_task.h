#pragma once
// AsyncThreadTask: one worker thread with a first-in, first-out queue of tasks.
//
// The worker is created and started when the component is constructed (when it is added to an
// object). It runs the queued tasks one at a time, in queue order, outside the queue's lock; a task
// that throws is logged and the next one runs.
//
//   AsyncRun(task)    any thread: queues a task and wakes the worker. After Stop (or the quit
//                     step) the task is refused with an error log and never runs.
//   Stop()            the worker finishes the tasks already queued and ends; when it is waiting
//                     with nothing queued it ends at once.
//   WaitThreadStop()  Stop, then blocks until the worker has ended (refused, with an error log,
//                     when called from the worker itself).
//   OnApplicationQuit the quit step: queued tasks are dropped, the worker is told to end and is
//                     not waited for.
//
// Lifetime: everything the worker touches (the wake-up event, the queue, the flags) lives in a
// block that the worker co-owns, so the component may go first, with tasks queued or running; the
// worker then ends on its own. Destroying the component without the quit step stops the worker
// as Stop does (the queued tasks still run) and does not wait for it. The std::thread object is
// always joined or detached before it is destroyed.
//
// Tasks run on the worker: they must not touch engine objects or the Lua environment, and hand
// their results to the main thread through MainThreadTask.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

// An auto-reset event: Set wakes one Wait (or the next one), then the event resets itself.
class AutoResetEvent {
 public:
  void Set();
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

class AsyncThreadTask : public engine::Component {
 public:
  AsyncThreadTask();
  ~AsyncThreadTask() override;

  void AsyncRun(engine::Action task);
  void Stop();
  void WaitThreadStop();

  void OnApplicationQuit() override;

 private:
  struct Shared;  // the state co-owned by the component and its worker thread
  static void WorkerMain(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> m_Shared;
  std::thread m_TaskThread;  // not joinable after the quit step
  std::thread::id m_WorkerId;
};
