// The log: levels, the switch, capture, formatting, UTF-8 text and writing from many threads.

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/format.h"
#include "engine/core/log.h"

using namespace engine;

namespace {
// Restores the switch whatever a test does with it.
struct LogSwitchGuard {
  // Sets the switch to true rather than to a remembered earlier state, so a test that fails or
  // returns early while the log is off cannot silence the tests after it.
  ~LogSwitchGuard() { Log::SetEnabled(true); }
};
}  // namespace

TEST(LogTest, LevelsAreKeptApart) {
  LogCapture capture;
  Log::Info("i");
  Log::Warning("w");
  Log::Error("e");
  // The context comes first and the exception's text follows a colon, so these two arguments are
  // captured as "while testing: x".
  Log::Exception(std::runtime_error("x"), "while testing");
  EXPECT_EQ(capture.Count(LogLevel::Info), 1u);
  EXPECT_EQ(capture.Count(LogLevel::Warning), 1u);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1u);
  EXPECT_EQ(capture.Messages(LogLevel::Exception), (std::vector<std::string>{"while testing: x"}));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "w"));
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "w"));
  EXPECT_EQ(std::string(LogLevelName(LogLevel::Exception)), "exception");
  capture.Clear();
  EXPECT_TRUE(capture.Entries().empty());
}

TEST(LogTest, ExceptionsOfAnyKind) {
  LogCapture capture;
  Log::Exception(std::make_exception_ptr(std::logic_error("bad logic")), "ctx");
  // An int has no what() to quote, so the log falls back to a fixed text; the call also leaves out
  // the context.
  Log::Exception(std::make_exception_ptr(42));
  // A null pointer has nothing to rethrow, and std::rethrow_exception on one is undefined
  // behaviour, so the log has to handle this case apart.
  Log::Exception(std::exception_ptr());
  EXPECT_TRUE(capture.Contains(LogLevel::Exception, "ctx: bad logic"));
  EXPECT_TRUE(capture.Contains(LogLevel::Exception, "unknown exception"));
}

TEST(LogTest, TheSwitchSilencesEverything) {
  LogSwitchGuard guard;
  LogCapture capture;
  Log::SetEnabled(false);
  EXPECT_FALSE(Log::Enabled());
  Log::Error("hidden");
  Log::ErrorF("hidden {0}", 1);
  Log::SetEnabled(true);
  Log::Error("shown");
  // One entry shows that both hidden messages were dropped for good, not held back until the
  // switch came on again.
  EXPECT_EQ(capture.Entries().size(), 1u);
  EXPECT_TRUE(capture.Contains("shown"));
}

TEST(LogTest, CapturesSeeOnlyWhileTheyLive) {
  LogCapture outer;
  {
    LogCapture inner;
    Log::Info("both");
    EXPECT_TRUE(inner.Contains("both"));
  }
  Log::Info("outer only");
  // The outer capture holds "both" and "outer only": a nested capture does not take messages away
  // from the one around it.
  EXPECT_EQ(outer.Entries().size(), 2u);
}

TEST(LogTest, Utf8TextPassesUnchanged) {
  LogCapture capture;
  std::string text = "找不到文件 — ♠♥ ß";
  Log::Warning(text);
  ASSERT_EQ(capture.Entries().size(), 1u);
  EXPECT_EQ(capture.Entries()[0].message, text);
}

TEST(LogTest, PositionalFormatting) {
  EXPECT_EQ(Format("Multiple Instance {0} type: {1} found", "A", 2), "Multiple Instance A type: 2 found");
  EXPECT_EQ(Format("{1}{0}{1}", 'x', "y"), "yxy");
  // Doubled braces become literal ones, a bool prints as True, and {5} stays as written because
  // there is no sixth argument.
  EXPECT_EQ(Format("{{0}} {0} {5}", true), "{0} True {5}");
  LogCapture capture;
  Log::InfoF("{0}+{0}={1}", 1, 2);
  EXPECT_TRUE(capture.Contains("1+1=2"));
}

TEST(LogTest, ASinkThatLogsDoesNotDeadlock) {
  LogCapture capture;
  int id = Log::AddSink([](const LogEntry& e) {
    // The check on the text keeps the sink from answering its own message, which would recurse if
    // nested messages reached the sinks.
    if (e.message == "outer") Log::Info("from the sink");
  });
  Log::Info("outer");
  Log::RemoveSink(id);
  EXPECT_TRUE(capture.Contains("outer"));
  EXPECT_FALSE(capture.Contains("from the sink"));  // standard error only, never the sinks
}

TEST(LogTest, AThrowingSinkDoesNotReachTheCaller) {
  LogCapture capture;
  int id = Log::AddSink([](const LogEntry&) { throw std::runtime_error("sink"); });
  EXPECT_NO_THROW(Log::Info("x"));
  Log::RemoveSink(id);
  EXPECT_TRUE(capture.Contains("x"));
}

TEST(LogTest, ManyThreadsWriteWholeLines) {
  LogCapture capture;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads are already running.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
      Log::SetEnabled(true);  // the switch is safe to touch from any thread
    });
  }
  // Captures come and go while the others write.
  for (int i = 0; i < 50; ++i) {
    LogCapture passing;
    (void)passing.Count(LogLevel::Info);
  }
  // All writers must have finished before the entries are read, or the count of 8 * 200 = 1600
  // could fall short.
  for (auto& th : threads) th.join();
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kLines));
  // next[t] is the line number expected next from thread t. Threads may interleave freely, but
  // within one thread the numbers must run 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& e : entries) {
    int t = 0, i = 0;
    // A result of 2 means both numbers were read. A torn line stops the test here, before t is
    // used as an index.
    ASSERT_EQ(std::sscanf(e.message.c_str(), "thread %d line %d", &t, &i), 2) << e.message;
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
  }
}
