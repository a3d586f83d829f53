#include "foundation/async_thread_task.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/core/background_work.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

struct AsyncThreadTask::Shared {
  AutoResetEvent m_WaitHandle;
  std::mutex m_QueueLock;  // held only to add, take or clear tasks
  // Each task counts as background work from its queueing until it has run (or was dropped), so
  // a simulated run waits for it and for what it hands to the main thread.
  struct Queued {
    engine::Action task;
    engine::BackgroundWork::Token work;
  };
  std::deque<Queued> m_QueueTasks;
  // Written under m_QueueLock (so a task is either queued before the stop or refused), read by
  // the worker without it where a late read only costs one more task or wake-up.
  std::atomic<bool> m_IsThreadStop{false};
  std::atomic<bool> m_IsThreadAbort{false};

  std::mutex m_EndLock;
  std::condition_variable m_EndCv;
  bool m_Ended = false;

  void MarkEnded() {
    {
      std::lock_guard lock(m_EndLock);
      m_Ended = true;
    }
    m_EndCv.notify_all();
  }
  void WaitEnded() {
    std::unique_lock lock(m_EndLock);
    m_EndCv.wait(lock, [this] { return m_Ended; });
  }
};

AsyncThreadTask::AsyncThreadTask() : m_Shared(std::make_shared<Shared>()) {
  try {
    m_TaskThread = std::thread(&AsyncThreadTask::WorkerMain, m_Shared);
    m_WorkerId = m_TaskThread.get_id();
  } catch (const std::system_error& e) {
    engine::Log::Exception(e, "AsyncThreadTask: the worker thread could not be started; tasks will be refused");
    m_Shared->m_IsThreadStop = true;
    m_Shared->MarkEnded();
  }
}

AsyncThreadTask::~AsyncThreadTask() {
  // The worker co-owns its state: it finishes what is queued and ends on its own.
  Stop();
  if (m_TaskThread.joinable()) m_TaskThread.detach();
}

void AsyncThreadTask::WorkerMain(std::shared_ptr<Shared> s) {
  bool end = false;
  while (!end && !s->m_IsThreadAbort) {
    s->m_WaitHandle.Wait();
    for (;;) {
      if (s->m_IsThreadAbort) {
        end = true;
        break;
      }
      Shared::Queued task;
      {
        std::lock_guard lock(s->m_QueueLock);
        if (s->m_QueueTasks.empty()) {
          end = s->m_IsThreadStop || s->m_IsThreadAbort;
          break;
        }
        task = std::move(s->m_QueueTasks.front());
        s->m_QueueTasks.pop_front();
      }
      try {
        task.task();
      } catch (...) {
        engine::Log::Exception(std::current_exception(), "AsyncThreadTask: a task on the worker thread raised an exception");
      }
      task.task = nullptr;  // what the task holds goes before its work counts as done
      task.work.Done();
    }
  }
  s->MarkEnded();
}

void AsyncThreadTask::AsyncRun(engine::Action task) {
  if (!task) {
    engine::Log::Error("AsyncThreadTask.AsyncRun: the task is empty; nothing was queued.");
    return;
  }
  bool refused = false;
  {
    std::lock_guard lock(m_Shared->m_QueueLock);
    if (m_Shared->m_IsThreadStop) {
      refused = true;
    } else {
      m_Shared->m_QueueTasks.push_back(Shared::Queued{std::move(task), engine::BackgroundWork::Begin()});
    }
  }
  if (refused) {
    engine::Log::Error(
        "AsyncThreadTask.AsyncRun was called after Stop: the worker thread has ended or is ending, so the "
        "task is dropped. Queue tasks on a new AsyncThreadTask instead.");
    return;  // the refused task is released here, outside the lock
  }
  m_Shared->m_WaitHandle.Set();
}

void AsyncThreadTask::Stop() {
  {
    std::lock_guard lock(m_Shared->m_QueueLock);
    m_Shared->m_IsThreadStop = true;
  }
  m_Shared->m_WaitHandle.Set();
}

void AsyncThreadTask::WaitThreadStop() {
  Stop();
  if (std::this_thread::get_id() == m_WorkerId) {
    engine::Log::Error(
        "AsyncThreadTask.WaitThreadStop was called from a task on the worker thread, which cannot wait for "
        "itself; the worker ends once its queue is done.");
    return;
  }
  if (m_TaskThread.joinable()) {
    m_TaskThread.join();
  } else {
    m_Shared->WaitEnded();  // after the quit step the thread is no longer ours to join
  }
}

void AsyncThreadTask::OnApplicationQuit() {
  engine::Log::Info("游戏结束，关闭 Async 线程");
  m_Shared->m_IsThreadAbort = true;
  std::deque<Shared::Queued> dropped;
  {
    std::lock_guard lock(m_Shared->m_QueueLock);
    dropped.swap(m_Shared->m_QueueTasks);
    m_Shared->m_IsThreadStop = true;  // nothing is queued after the queue was dropped
  }
  Stop();
  if (m_TaskThread.joinable()) m_TaskThread.detach();  // not waited for: a running task may be long
  // `dropped` is released here, outside the lock.
}

ENGINE_REGISTER_CLASS(AsyncThreadTask, "AsyncThreadTask") {
  c.Base<engine::Component>().Factory();
  // Tasks run on the worker thread, where no script may run: a script function is refused with an
  // error (a native callback handed to the script, such as one the local database gives out, is
  // accepted).
  c.Method("AsyncRun", [](AsyncThreadTask& self, const engine::Value& task) {
    if (task.IsNil()) {
      self.AsyncRun(nullptr);
      return;
    }
    if (task.GetKind() != engine::Value::Kind::Function) {
      throw engine::ValueError("AsyncThreadTask.AsyncRun needs a function without arguments");
    }
    if (!dynamic_cast<engine::detail::NativeCallbackFunction<void>*>(task.AsFunction().get())) {
      throw engine::ValueError(
          "AsyncThreadTask.AsyncRun cannot run a script function: tasks run on the worker thread, where "
          "scripts must not run. Do the work on the main thread, or hand it to a native service.");
    }
    self.AsyncRun(engine::ValueTraits<engine::Action>::From(task));
  });
  c.Method("Stop", &AsyncThreadTask::Stop);
  c.Method("WaitThreadStop", &AsyncThreadTask::WaitThreadStop);
}
