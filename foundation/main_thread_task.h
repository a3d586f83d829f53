#pragma once
// MainThreadTask: a list of actions that any thread may add to; the main thread runs them in its
// next frame (in Update), in the order they were added. An action that throws is logged and the
// rest of the batch runs. Actions added while a batch runs (by one of its actions or by another
// thread) wait for the next frame. The pending list's lock is held only to add actions or to move
// them into the batch, never while an action runs.
//
// Other threads should post through GetQueue(): the queue is shared, so a worker that still holds
// it after the component has been destroyed does not touch freed memory; its actions are then
// dropped with a warning. Pending actions are dropped with the component.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

// The pending list of a MainThreadTask, safe to keep and post to from any thread.
class MainThreadQueue {
 public:
  // Adds an action for the next frame. False (and a warning) when its component is gone; an empty
  // action is refused with an error.
  bool Post(engine::Action action);

 private:
  friend class MainThreadTask;
  std::mutex m_Lock;
  std::vector<engine::Action> m_ActionList;
  bool m_Closed = false;
};

class MainThreadTask : public engine::Component {
 public:
  MainThreadTask();
  ~MainThreadTask() override;

  void RunOnMainThread(engine::Action action);
  // For calls that arrive from the platform's native side: queues an action that calls `action`
  // when it is given and does nothing otherwise.
  void RunOnMainThreadFromMobile(engine::Action action);

  std::shared_ptr<MainThreadQueue> GetQueue() const { return m_Queue; }

  void Update() override;

 private:
  std::shared_ptr<MainThreadQueue> m_Queue;     // holds m_ActionList
  std::vector<engine::Action> m_CurActionList;  // the batch of this frame; main thread only
  bool m_Running = false;
};
