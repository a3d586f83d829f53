#include "foundation/main_thread_task.h"

#include <exception>
#include <utility>

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

bool MainThreadQueue::Post(engine::Action action) {
  if (!action) {
    engine::Log::Error("MainThreadTask.RunOnMainThread: the action is empty; nothing was queued.");
    return false;
  }
  bool closed;
  {
    std::lock_guard lock(m_Lock);
    closed = m_Closed;
    if (!closed) m_ActionList.push_back(std::move(action));
  }
  if (closed) {
    engine::Log::Warning(
        "MainThreadTask.RunOnMainThread: the MainThreadTask component has been destroyed; the action is "
        "dropped.");
  }
  return !closed;  // a refused action is released here, outside the lock
}

MainThreadTask::MainThreadTask() : m_Queue(std::make_shared<MainThreadQueue>()) {}

MainThreadTask::~MainThreadTask() {
  std::vector<engine::Action> dropped;
  {
    std::lock_guard lock(m_Queue->m_Lock);
    m_Queue->m_Closed = true;
    dropped.swap(m_Queue->m_ActionList);
  }
  // `dropped` is released here, on the main thread and outside the lock.
}

void MainThreadTask::RunOnMainThread(engine::Action action) { m_Queue->Post(std::move(action)); }

void MainThreadTask::RunOnMainThreadFromMobile(engine::Action action) {
  RunOnMainThread([action = std::move(action)] {
    if (action) action();
  });
}

void MainThreadTask::Update() {
  if (m_Running) return;  // an action that calls Update directly does not re-run the batch
  {
    std::lock_guard lock(m_Queue->m_Lock);
    if (m_Queue->m_ActionList.empty()) return;
    // Both lists keep their storage from frame to frame.
    m_CurActionList.swap(m_Queue->m_ActionList);
  }
  m_Running = true;
  for (std::size_t i = 0; i < m_CurActionList.size(); ++i) {
    try {
      m_CurActionList[i]();
    } catch (...) {
      engine::Log::Exception(std::current_exception(), "MainThreadTask: an action raised an exception");
    }
  }
  m_CurActionList.clear();
  m_Running = false;
}

ENGINE_REGISTER_CLASS(MainThreadTask, "MainThreadTask") {
  c.Base<engine::Component>().Factory();
  c.Method("RunOnMainThread", &MainThreadTask::RunOnMainThread);
  c.Method("RunOnMainThreadFromMobile", &MainThreadTask::RunOnMainThreadFromMobile);
}
