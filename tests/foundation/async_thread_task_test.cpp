/*
 * Checks that tasks given to AsyncRun run off the test thread, in queue order and one at a time,
 * and pins down what stopping, quitting and destroying do to the tasks still queued. The usual
 * path is to queue lambdas that write into a shared Record, hold the first at a Gate when timing
 * matters, act on the component from the test thread, then open the gate and wait. The results are
 * read only after a wait for the worker or for the recorded count. Tokens owned by the lambdas
 * show when a task has been released.
 */
#include "foundation/async_thread_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/background_work.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using engine::LogLevel;
// Limit for the polling and condition waits here. They end as soon as their condition holds, so
// the full time is spent only when something is broken, and the test then fails instead of
// hanging.
constexpr auto kTimeout = 20s;

// What the tasks did. Tasks hold it through a shared_ptr, so a worker that outlives a test never
// reaches into the test's stack.
struct Record {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> order;
  int running = 0;
  int max_running = 0;
  // Entry i is the thread that recorded order[i]; both are pushed under the same lock.
  std::vector<std::thread::id> threads;

  // Raises the count and its peak in one locked step. If two tasks overlapped, the second Begin
  // would come before the first End and leave max_running at 2.
  void Begin() {
    std::lock_guard lock(m);
    max_running = std::max(max_running, ++running);
  }
  void End(int value) {
    {
      std::lock_guard lock(m);
      --running;
      order.push_back(value);
      threads.push_back(std::this_thread::get_id());
    }
    cv.notify_all();
  }
  void Add(int value) {
    Begin();
    End(value);
  }
  // Returns at once if n values are already there, and false on timeout. It proves that End has
  // recorded the value, not that the task has returned or that its captures are gone.
  bool WaitCount(std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, kTimeout, [&] { return order.size() >= n; });
  }
  std::vector<int> Order() {
    std::lock_guard lock(m);
    return order;
  }
};

// A task waits at the gate until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int arrived = 0;

  // Counts the arrival before blocking, so WaitArrived can tell that a task is running and held.
  // The same condition variable serves the test and the tasks, hence notify_all with a predicate
  // on each side. There is no time limit: a test that never opens the gate leaves its task
  // blocked. Once open, the gate stays open and later calls pass straight through.
  void Pass() {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  bool WaitArrived(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, kTimeout, [&] { return arrived >= n; });
  }
  void Open() {
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

// For conditions that nobody signals, such as a weak_ptr expiring on the worker. pred runs on the
// calling thread with no lock held, so it must be able to read shared state on its own.
template <class Pred>
bool WaitUntil(Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Used only for its lifetime: a lambda owns the shared_ptr, the test keeps a weak_ptr, and expiry
// shows that the lambda has been destroyed.
struct Token {};

// A script function stand-in: what the scripting layer passes for a Lua function.
class ScriptFunction : public engine::DynamicFunction {
 public:
  engine::Value Call(std::span<const engine::Value>) override { return {}; }
};

class AsyncThreadTaskTest : public testing_support::EngineTest {
 protected:
  // The raw pointer is good only while the engine keeps the object. Tests that destroy it or shut
  // the engine down must not use it afterwards.
  AsyncThreadTask* MakeWorker() { return engine::GameObject::Create("Worker")->AddComponent<AsyncThreadTask>(); }

  std::shared_ptr<Record> rec_ = std::make_shared<Record>();
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(AsyncThreadTaskTest, RunsTasksOnTheWorkerInQueueOrderOneAtATime) {
  AsyncThreadTask* worker = MakeWorker();
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    worker->AsyncRun([rec = rec_, i] {
      rec->Begin();
      // Widens the gap between Begin and End, so that a second task running in parallel would be
      // likely to show up in max_running.
      std::this_thread::yield();
      rec->End(i);
    });
  }
  // After this no task is left to write, which is why max_running and threads are read below
  // without the lock.
  worker->WaitThreadStop();

  std::vector<int> expected(kTasks);
  for (int i = 0; i < kTasks; ++i) expected[i] = i;
  EXPECT_EQ(rec_->Order(), expected);
  EXPECT_EQ(rec_->max_running, 1);
  for (auto id : rec_->threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(AsyncThreadTaskTest, TasksFromSeveralThreadsAllRunOnceInEachSendersOrder) {
  AsyncThreadTask* worker = MakeWorker();
  constexpr int kSenders = 4, kEach = 100;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([worker, rec = rec_, s] {
      // The value carries sender and index: sender 2's task 37 is 2037, and 2037 / 1000 = 2, 2037
      // % 1000 = 37. This needs kEach to stay at 1000 or below.
      for (int i = 0; i < kEach; ++i) worker->AsyncRun([rec, v = s * 1000 + i] { rec->Add(v); });
    });
  }
  // Joined before the wait, so that every AsyncRun call has returned and no sender is still
  // queueing when the test waits for the end.
  for (auto& t : senders) t.join();
  worker->WaitThreadStop();

  std::vector<int> order = rec_->Order();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kSenders * kEach));
  // next[s] is the index expected next from sender s. Together with the total of 400 checked
  // above, an unbroken run for each sender rules out lost and repeated tasks.
  std::vector<int> next(kSenders, 0);
  for (int v : order) {
    int s = v / 1000;
    EXPECT_EQ(v % 1000, next[s]++) << "sender " << s;
  }
}

TEST_F(AsyncThreadTaskTest, ThrowingTaskIsLoggedAndTheNextOneRuns) {
  AsyncThreadTask* worker = MakeWorker();
  worker->AsyncRun([] { throw std::runtime_error("disk full"); });
  // An int is not a std::exception, so only a catch-all handler stops it; an exception leaving a
  // thread's function would end the process.
  worker->AsyncRun([] { throw 42; });
  worker->AsyncRun([rec = rec_] { rec->Add(1); });
  worker->WaitThreadStop();

  EXPECT_EQ(rec_->Order(), std::vector<int>{1});
  EXPECT_EQ(log_.Count(LogLevel::Exception), 2u);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "disk full"));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "AsyncThreadTask"));
}

TEST_F(AsyncThreadTaskTest, StopWhileWaitingEndsTheWorkerAndLaterTasksAreRefused) {
  AsyncThreadTask* worker = MakeWorker();
  worker->AsyncRun([rec = rec_] { rec->Add(1); });
  ASSERT_TRUE(rec_->WaitCount(1));  // the worker is idle again
  // The queue is empty and no further task will wake the worker, so Stop itself has to end its
  // wait, or the next line would hang.
  worker->Stop();
  worker->WaitThreadStop();  // returns: the worker has ended

  auto late = std::make_shared<Token>();
  // Taken before the move below empties late. The test must give up its own reference, or the
  // token could not expire.
  std::weak_ptr<Token> watch = late;
  worker->AsyncRun([rec = rec_, late = std::move(late)] { rec->Add(2); });
  EXPECT_TRUE(watch.expired());  // refused and released at once
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "called after Stop"));
  // The empty task gets its own message even though the worker has already stopped.
  worker->AsyncRun(nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "the task is empty"));
  EXPECT_EQ(rec_->Order(), std::vector<int>{1});
}

TEST_F(AsyncThreadTaskTest, StopWhileBusyFinishesTheQueueThenEnds) {
  AsyncThreadTask* worker = MakeWorker();
  worker->AsyncRun([rec = rec_, gate = gate_] {
    gate->Pass();
    rec->Add(0);
  });
  // Makes sure the first task is running, not merely queued, when Stop is called. The two tasks
  // queued next are then certain to be waiting behind it.
  ASSERT_TRUE(gate_->WaitArrived(1));
  worker->AsyncRun([rec = rec_] { rec->Add(1); });
  worker->AsyncRun([rec = rec_] { rec->Add(2); });
  worker->Stop();
  gate_->Open();
  worker->WaitThreadStop();
  EXPECT_EQ(rec_->Order(), (std::vector<int>{0, 1, 2}));
}

// Unlike Stop, which lets the queue finish, the quit step leaves only the running task: the order
// ends as {0}, not {0, 1, 2}.
TEST_F(AsyncThreadTaskTest, QuitStepDropsQueuedTasksAndDoesNotWaitForTheRunningOne) {
  AsyncThreadTask* worker = MakeWorker();
  worker->AsyncRun([rec = rec_, gate = gate_] {
    gate->Pass();
    rec->Add(0);
  });
  ASSERT_TRUE(gate_->WaitArrived(1));
  auto queued = std::make_shared<Token>();
  std::weak_ptr<Token> watch = queued;
  worker->AsyncRun([rec = rec_, queued = std::move(queued)] { rec->Add(1); });

  worker->OnApplicationQuit();  // returns while the first task is still held at the gate
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "游戏结束，关闭 Async 线程"));
  EXPECT_TRUE(watch.expired());  // the queued task was dropped
  worker->AsyncRun([rec = rec_] { rec->Add(2); });
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "called after Stop"));

  gate_->Open();
  worker->WaitThreadStop();  // the abandoned worker still ends
  EXPECT_EQ(rec_->Order(), std::vector<int>{0});
}

// Queued and running tasks count as background work, so a simulated run waits for them (and for
// what they hand to the main thread); a dropped task stops counting.
TEST_F(AsyncThreadTaskTest, TasksCountAsBackgroundWorkUntilTheyHaveRunOrAreDropped) {
  // The count is not tied to one worker, so work left over from elsewhere must end first or the
  // exact numbers below would be off.
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(20.0));
  AsyncThreadTask* worker = MakeWorker();
  auto handed_over = std::make_shared<std::atomic<bool>>(false);
  worker->AsyncRun([gate = gate_, handed_over] {
    gate->Pass();
    handed_over->store(true);
  });
  worker->AsyncRun([] {});
  ASSERT_TRUE(gate_->WaitArrived(1));
  EXPECT_EQ(engine::BackgroundWork::Pending(), 2);  // one running, one queued
  EXPECT_FALSE(engine::BackgroundWork::WaitIdle(0.0));
  gate_->Open();
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(20.0));
  EXPECT_TRUE(handed_over->load()) << "idle only once the task has run";

  // A new gate is needed because gate_ is already open and would let the task through.
  auto gate = std::make_shared<Gate>();
  worker->AsyncRun([gate] { gate->Pass(); });
  worker->AsyncRun([] {});
  ASSERT_TRUE(gate->WaitArrived(1));
  worker->OnApplicationQuit();  // drops the queued one
  EXPECT_EQ(engine::BackgroundWork::Pending(), 1);
  gate->Open();
  EXPECT_TRUE(engine::BackgroundWork::WaitIdle(20.0));
}

// The component goes first: the worker keeps running on state it co-owns. These cases matter
// under the address and thread sanitizers.
TEST_F(AsyncThreadTaskTest, DestroyedWithTasksRunningAndQueuedTheWorkerFinishesSafely) {
  AsyncThreadTask* worker = MakeWorker();
  auto held = std::make_shared<Token>();
  std::weak_ptr<Token> watch = held;
  worker->AsyncRun([rec = rec_, gate = gate_] {
    gate->Pass();
    rec->Add(0);
  });
  ASSERT_TRUE(gate_->WaitArrived(1));
  worker->AsyncRun([rec = rec_] { rec->Add(1); });
  worker->AsyncRun([rec = rec_, held = std::move(held)] { rec->Add(2); });

  // Takes effect in the Frame that follows. Queued tasks survive this, in contrast to the quit
  // step, so all three values are expected.
  engine::Destroy(worker->GetGameObject());
  Frame();  // the component is destroyed while its first task runs
  EXPECT_EQ(engine_->ObjectCount(), 0u);

  gate_->Open();
  ASSERT_TRUE(rec_->WaitCount(3));
  EXPECT_EQ(rec_->Order(), (std::vector<int>{0, 1, 2}));
  // Polled because the worker records the last value before it destroys the lambda that owns the
  // token.
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
}

TEST_F(AsyncThreadTaskTest, EngineQuitWithTasksRunningAndQueued) {
  AsyncThreadTask* worker = MakeWorker();
  auto running = std::make_shared<Token>();
  std::weak_ptr<Token> running_watch = running;
  worker->AsyncRun([rec = rec_, gate = gate_, running = std::move(running)] {
    gate->Pass();
    rec->Add(0);
  });
  ASSERT_TRUE(gate_->WaitArrived(1));
  worker->AsyncRun([rec = rec_] { rec->Add(1); });

  // Returns with the gate still closed, so neither the quit step nor the destruction waits for the
  // running task.
  engine_->Shutdown();  // the quit step, then every object is destroyed
  EXPECT_TRUE(log_.Contains("游戏结束，关闭 Async 线程"));
  gate_->Open();
  ASSERT_TRUE(rec_->WaitCount(1));
  EXPECT_TRUE(WaitUntil([&] { return running_watch.expired(); }));
  EXPECT_EQ(rec_->Order(), std::vector<int>{0});
}

TEST_F(AsyncThreadTaskTest, WaitThreadStopFromATaskIsRefusedWithoutDeadlock) {
  AsyncThreadTask* worker = MakeWorker();
  worker->AsyncRun([worker, rec = rec_] {
    // A thread waiting for its own end would never return. The call is expected to log an error
    // and come back, so that the value after it is recorded.
    worker->WaitThreadStop();
    rec->Add(0);
  });
  ASSERT_TRUE(rec_->WaitCount(1));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot wait for itself"));
  worker->WaitThreadStop();
}

TEST_F(AsyncThreadTaskTest, ScriptsAddTheComponentAndQueueOnlyNativeTasks) {
  const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("AsyncThreadTask");
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(type->HasFactory());
  for (const char* name : {"AsyncRun", "Stop", "WaitThreadStop"}) EXPECT_FALSE(type->FindMethods(name).empty()) << name;

  engine::Component* c = engine::GameObject::Create("FromScript")->AddComponent(*type);
  auto* worker = dynamic_cast<AsyncThreadTask*>(c);
  ASSERT_NE(worker, nullptr);

  engine::Action native = [rec = rec_] { rec->Add(7); };
  std::vector<engine::Value> args{engine::ValueTraits<engine::Action>::To(native)};
  engine::CallMethod(*worker, "AsyncRun", args);

  // AsyncRun refuses a DynamicFunction during the call, while a native Action wrapped in a Value
  // is accepted; only the 7 is recorded.
  std::vector<engine::Value> script{engine::Value(std::shared_ptr<engine::DynamicFunction>(std::make_shared<ScriptFunction>()))};
  EXPECT_THROW(engine::CallMethod(*worker, "AsyncRun", script), engine::ValueError);

  std::vector<engine::Value> none;
  engine::CallMethod(*worker, "WaitThreadStop", none);
  EXPECT_EQ(rec_->Order(), std::vector<int>{7});
}

}  // namespace
