#pragma once
// The engine log: info, warning, error and exception levels, a global on/off switch, thread-safe,
// UTF-8 text. Lines go to the installed sinks (standard error by default); tests capture them.

#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/format.h"

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

// An error that carries the stack of the script where it was raised (engine::lua::LuaException
// is one). The log writes that stack after the message wherever such an error is logged.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& message, std::string stack)
      : std::runtime_error(message), stack_(std::move(stack)) {}
  const std::string& StackTrace() const { return stack_; }

 private:
  std::string stack_;
};

struct LogEntry {
  LogLevel level;
  std::string message;
};

const char* LogLevelName(LogLevel level);

class Log {
 public:
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  // An exception: its message (and a script error's stack), and the context where it was caught.
  static void Exception(const std::exception& e, std::string_view context = {});
  // The message of `e`, followed by a new line and its script stack when it has one.
  static std::string Describe(const std::exception& e);
  static void Exception(std::exception_ptr e, std::string_view context = {});

  template <class... A>
  static void InfoF(std::string_view pattern, const A&... args) {
    if (Enabled()) Info(Format(pattern, args...));
  }
  template <class... A>
  static void WarningF(std::string_view pattern, const A&... args) {
    if (Enabled()) Warning(Format(pattern, args...));
  }
  template <class... A>
  static void ErrorF(std::string_view pattern, const A&... args) {
    if (Enabled()) Error(Format(pattern, args...));
  }

  static void Write(LogLevel level, std::string_view message);

  // The switch: while off, nothing is written (the engine's log can be turned off by the app).
  static bool Enabled();
  static void SetEnabled(bool on);

  // A sink receives every line written while it is installed. Returns an id for RemoveSink.
  using Sink = std::function<void(const LogEntry&)>;
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Whether the default sink (standard error) writes; tests and tools may silence it.
  static void SetStderrEnabled(bool on);
};

// Collects the lines written while it lives. Thread-safe.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> Entries() const;
  std::vector<std::string> Messages(LogLevel level) const;
  bool Contains(std::string_view text) const;                   // any level
  bool Contains(LogLevel level, std::string_view text) const;
  std::size_t Count(LogLevel level) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  int sink_id_;
};

}  // namespace engine
