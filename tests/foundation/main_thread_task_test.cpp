/*
 * Checks that actions posted from any thread run on the main thread, in call order, as one batch
 * per Frame, with anything queued during a batch left for the next frame. Actions enter through
 * the component or through its MainThreadQueue, which other threads hold by shared_ptr and which
 * can outlive the component. Each test queues, calls Frame to run the batch, then looks at what
 * the actions wrote. As they run on the thread that calls Frame, their results need no lock.
 */
#include "foundation/main_thread_task.h"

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

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "foundation/async_thread_task.h"
#include "foundation/timer_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using engine::LogLevel;
constexpr auto kTimeout = 20s;

struct Token {};

// On one chosen frame, hands a task to the worker that posts three results, and waits until the
// worker has posted them: the results are queued during that frame, after this frame's batch.
class FramePoster : public engine::Component {
 public:
  int ExecutionOrder() const override { return 100; }  // after MainThreadTask
  // Blocks the main thread inside the frame until the worker has posted, which fixes the order
  // that the test depends on. armed is cleared first, so one arming gives one set of posts.
  void Update() override {
    if (!armed) return;
    armed = false;
    // Shared with the task, because Update gives up at the deadline and the task may then still be
    // running.
    auto done = std::make_shared<std::atomic<bool>>(false);
    worker->AsyncRun([queue = queue, log = log, done] {
      for (int i = 0; i < 3; ++i) {
        queue->Post([log, i] { log->push_back(i); });
      }
      // Set after the third post, so once Update sees it, all three actions are in the queue.
      done->store(true);
    });
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!done->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }

  bool armed = false;  // posts in the next frame
  AsyncThreadTask* worker = nullptr;
  std::shared_ptr<MainThreadQueue> queue;
  std::shared_ptr<std::vector<int>> log;  // written on the main thread only (by the actions)
};

class MainThreadTaskTest : public testing_support::EngineTest {
 protected:
  MainThreadTaskTest() { host_ = engine::GameObject::Create("Host"); }
  MainThreadTask* MakeQueue() { return host_->AddComponent<MainThreadTask>(); }

  engine::GameObject* host_ = nullptr;
  // Written by actions during Frame and read between frames, both on the main thread.
  std::vector<int> ran_;
};

// A script error raised in a main-thread action or a timer callback is logged with its message
// and the script's stack.
TEST_F(MainThreadTaskTest, ScriptErrorsInActionsAndTimersAreLoggedWithTheirStack) {
  const std::string stack = "stack traceback:\n\t[string \"GameStart\"]:3: in function 'OnTick'";
  // Captures the stack text by value, so the queue and the timer can each keep their own copy of
  // the lambda.
  auto raise = [stack] { throw engine::ScriptError("GameStart:3: attempt to index a nil value", stack); };
  MakeQueue()->RunOnMainThread(raise);
  TimerManager::Instance()->Init(8);
  TimerManager::Instance()->StartTimer(0.0f, raise);
  Frames(2);
  // Counts entries that hold both the message and the whole stack. Two are expected, one from the
  // action and one from the timer; a stack logged as a separate entry would not count.
  int with_stack = 0;
  std::vector<std::string> lines;
  for (const engine::LogEntry& entry : log_.Entries()) lines.push_back(entry.message);
  for (const std::string& line : lines) {
    if (line.find("attempt to index a nil value") != std::string::npos && line.find(stack) != std::string::npos) ++with_stack;
  }
  EXPECT_EQ(with_stack, 2) << testing::PrintToString(lines);
}

TEST_F(MainThreadTaskTest, ResultsPostedByTheWorkerDuringAFrameRunInTheNextInCallOrder) {
  MainThreadTask* main_queue = MakeQueue();
  auto* poster = host_->AddComponent<FramePoster>();
  poster->worker = host_->AddComponent<AsyncThreadTask>();
  poster->queue = main_queue->GetQueue();
  poster->log = std::make_shared<std::vector<int>>();
  // Runs one ordinary frame first, so the armed frame is not the first one for these components.
  Frame();
  poster->armed = true;

  Frame();  // frame N: the worker posts after this frame's batch has run
  // The three actions are already queued here. FramePoster updates after MainThreadTask, so this
  // frame's batch was over before they arrived.
  EXPECT_TRUE(poster->log->empty());
  Frame();  // frame N + 1
  EXPECT_EQ(*poster->log, (std::vector<int>{0, 1, 2}));
}

TEST_F(MainThreadTaskTest, ActionsFromAnotherThreadArriveInOrderOnTheMainThread) {
  MainThreadTask* main_queue = MakeQueue();
  constexpr int kActions = 500;
  const auto main_id = std::this_thread::get_id();
  std::vector<int> seen;  // main thread only
  bool off_main = false;
  // The thread holds the queue, not the component. The references to locals stay good because the
  // thread is joined before the test ends.
  std::thread producer([queue = main_queue->GetQueue(), &seen, &off_main, main_id] {
    for (int i = 0; i < kActions; ++i) {
      queue->Post([&seen, &off_main, main_id, i] {
        // Sticky: a single action on the wrong thread is enough to leave it true.
        off_main = off_main || std::this_thread::get_id() != main_id;
        seen.push_back(i);
      });
    }
  });
  // Frames run while the producer is still posting, so the 500 actions may be spread over many
  // batches and their order has to hold across them.
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (seen.size() < static_cast<std::size_t>(kActions) && std::chrono::steady_clock::now() < deadline) Frame();
  producer.join();
  // One more batch after the producer has ended, so that a surplus action would show in the size
  // check.
  Frame();

  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kActions));
  for (int i = 0; i < kActions; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_FALSE(off_main);
}

TEST_F(MainThreadTaskTest, ActionQueuedByAnActionRunsInTheNextFrame) {
  MainThreadTask* main_queue = MakeQueue();
  main_queue->RunOnMainThread([this, main_queue] {
    ran_.push_back(1);
    // Queued while the batch is running. A queue drained until empty would give {1, 2} after the
    // first Frame; taking one batch per frame gives {1}.
    main_queue->RunOnMainThread([this] { ran_.push_back(2); });
  });
  Frame();
  EXPECT_EQ(ran_, std::vector<int>{1});
  Frame();
  EXPECT_EQ(ran_, (std::vector<int>{1, 2}));
  // A third frame shows that neither action is run again.
  Frame();
  EXPECT_EQ(ran_, (std::vector<int>{1, 2}));
}

TEST_F(MainThreadTaskTest, ThrowingActionIsLoggedAndTheBatchGoesOn) {
  MainThreadTask* main_queue = MakeQueue();
  main_queue->RunOnMainThread([this] { ran_.push_back(1); });
  main_queue->RunOnMainThread([] { throw std::runtime_error("bad result"); });
  main_queue->RunOnMainThread([this] { ran_.push_back(3); });
  Frame();
  // The throwing action costs only itself: the one queued behind it still runs in the same frame.
  EXPECT_EQ(ran_, (std::vector<int>{1, 3}));
  EXPECT_EQ(log_.Count(LogLevel::Exception), 1u);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "bad result"));
}

TEST_F(MainThreadTaskTest, EmptyActionsAreRefusedButTheMobileEntryIgnoresThem) {
  MainThreadTask* main_queue = MakeQueue();
  main_queue->RunOnMainThread(nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "the action is empty"));
  // Cleared so that the last check sees only what the mobile entry logs, which should be nothing.
  log_.Clear();
  main_queue->RunOnMainThreadFromMobile(nullptr);
  main_queue->RunOnMainThreadFromMobile([this] { ran_.push_back(1); });
  // The mobile entry queues as well, even when called on the main thread; nothing runs before the
  // next Frame.
  EXPECT_TRUE(ran_.empty());
  Frame();
  EXPECT_EQ(ran_, std::vector<int>{1});
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(MainThreadTaskTest, PendingActionsGoWithTheComponentAndLatePostsAreDropped) {
  MainThreadTask* main_queue = MakeQueue();
  // Keeps the queue alive past the component. After the engine is reset, main_queue and host_ must
  // not be used, but this pointer still may.
  std::shared_ptr<MainThreadQueue> queue = main_queue->GetQueue();
  auto pending = std::make_shared<Token>();
  std::weak_ptr<Token> watch = pending;
  main_queue->RunOnMainThread([this, pending = std::move(pending)] { ran_.push_back(1); });

  engine_.reset();  // the component goes before its next frame
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(ran_.empty());

  // A worker that still holds the queue posts into it safely.
  bool accepted = true;
  std::thread late([&] { accepted = queue->Post([this] { ran_.push_back(2); }); });
  late.join();
  // Post reports the refusal through its result. The flag started as true, so false can only have
  // come from that call.
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "has been destroyed"));
  EXPECT_TRUE(ran_.empty());
}

namespace scripted {
// Appends 9 on each call and ignores its arguments. It keeps a reference to the vector, which must
// outlive any queued call.
class ScriptFunction : public engine::DynamicFunction {
 public:
  explicit ScriptFunction(std::vector<int>& out) : out_(out) {}
  engine::Value Call(std::span<const engine::Value>) override {
    out_.push_back(9);
    return {};
  }

 private:
  std::vector<int>& out_;
};
}  // namespace scripted

TEST_F(MainThreadTaskTest, ScriptsAddTheComponentAndQueueScriptFunctions) {
  const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("MainThreadTask");
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(type->HasFactory());
  auto* main_queue = dynamic_cast<MainThreadTask*>(host_->AddComponent(*type));
  ASSERT_NE(main_queue, nullptr);
  for (const char* name : {"RunOnMainThread", "RunOnMainThreadFromMobile"}) {
    // The same kind of value that AsyncThreadTask refuses is accepted by both entries here. Each
    // call only queues, so the two 9s appear after the Frame.
    std::vector<engine::Value> args{
        engine::Value(std::shared_ptr<engine::DynamicFunction>(std::make_shared<scripted::ScriptFunction>(ran_)))};
    engine::CallMethod(*main_queue, name, args);
  }
  EXPECT_TRUE(ran_.empty());
  Frame();
  EXPECT_EQ(ran_, (std::vector<int>{9, 9}));
}

}  // namespace
