/*
 * Keeps one list of posted actions for the process and runs the ready ones from a component's
 * Update. Dispatch stamps each action with its frame and due time and creates the component when
 * there is none. The epoch ties the list to one engine, so leftovers of an earlier engine are
 * neither run nor counted.
 */
#include "engine/sdk/dispatch.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine::sdk {

namespace {

struct Item {
  std::int64_t frame;  // the frame in which it was posted
  double due;          // real time since start-up
  std::function<void()> action;
};

class SdkDispatcher;

struct Queue {
  std::uint64_t epoch = 0;
  std::vector<Item> items;
  Ref<SdkDispatcher> drainer;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

// Drains the queue first in each frame's Update phase.
class SdkDispatcher : public Component {
 public:
  int ExecutionOrder() const override { return std::numeric_limits<int>::min() / 2; }
  void Update() override {
    Queue& q = TheQueue();
    if (q.epoch != Engine::Epoch()) return;
    const std::int64_t frame = Time::FrameCount();
    const double now = Time::RealtimeSinceStartup();
    // Ready actions are moved out before any runs, because an action may call Dispatch and so
    // append to the list being walked. An action posted in frame 10 at 3.0 s with a delay of 0.5
    // runs in the first Update after frame 10 at or past 3.5 s.
    std::vector<Item> due;
    std::vector<Item> rest;
    for (auto& item : q.items) {
      (item.frame < frame && item.due <= now ? due : rest).push_back(std::move(item));
    }
    q.items = std::move(rest);
    for (auto& item : due) {
      try {
        item.action();
      } catch (...) {
        Log::Exception(std::current_exception(), "SDK callback");
      }
    }
  }
};

}  // namespace

void Dispatch(std::function<void()> action, double delay_seconds) {
  if (!action) return;
  Engine* engine = Engine::Current();
  if (!engine || engine->IsShutDown()) {
    Log::Error("An SDK result was posted with no engine running; it is dropped.");
    return;
  }
  Queue& q = TheQueue();
  // First post under a new engine: the old actions and the reference to the old component are
  // dropped before the list is reused.
  if (q.epoch != Engine::Epoch()) {
    q.items.clear();
    q.drainer.Reset();
    q.epoch = Engine::Epoch();
  }
  if (!q.drainer) {
    GameObject* go = GameObject::Create("SdkDispatcher");
    q.drainer = Ref<SdkDispatcher>(go->AddComponent<SdkDispatcher>());
    DontDestroyOnLoad(go);
  }
  // A negative or NaN delay fails the comparison and counts as zero.
  double delay = delay_seconds > 0 ? delay_seconds : 0.0;
  q.items.push_back(Item{Time::FrameCount(), Time::RealtimeSinceStartup() + delay, std::move(action)});
}

std::size_t PendingDispatches() {
  const Queue& q = TheQueue();
  return q.epoch == Engine::Epoch() ? q.items.size() : 0;
}

}  // namespace engine::sdk
