/*
 * Formats log text and delivers each line to standard error and the installed sinks. The calls
 * here that log a line end in Write, which checks the switch, prints, then runs the sinks under
 * one process-wide mutex. AddSink and RemoveSink take that same mutex, so a sink must not call
 * them. LogCapture is such a sink: it registers itself on construction, copies entries under its
 * own mutex and unregisters on destruction.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

namespace engine {

namespace detail {
// Replaces {0}, {1} and so on by position and turns doubled braces into single ones. With "3" and
// "7", "{0} of {1}" gives "3 of 7", and "{{0}}" gives "{0}". A placeholder that is not numeric or
// has no argument is copied through unchanged instead of failing.
std::string FormatImpl(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c == '{') {
      std::size_t close = pattern.find('}', i);
      if (close != std::string_view::npos && close > i + 1) {
        std::string_view digits = pattern.substr(i + 1, close - i - 1);
        bool numeric = std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; });
        // At most five digits reach stoul, so the conversion cannot overflow and throw.
        if (numeric && digits.size() < 6) {
          std::size_t index = std::stoul(std::string(digits));
          if (index < args.size()) {
            out += args[index];
            // Moves to the closing brace; the loop's own increment then steps past it.
            i = close;
            continue;
          }
        }
      }
    }
    out += c;
  }
  return out;
}
}  // namespace detail

namespace {
// The mutex guards sinks and next_id. The two flags are atomic so that they can be read without
// it.
struct LogState {
  std::mutex mutex;
  // Ordered by id, and ids only grow, so sinks run in the order they were added.
  std::map<int, Log::Sink> sinks;
  int next_id = 1;
  std::atomic<bool> enabled{true};
  std::atomic<bool> stderr_on{true};
};
LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logging may happen during exit
  return *state;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Exception: return "exception";
  }
  // Reached only when a number outside the enum was cast to LogLevel.
  return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  if (!s.enabled.load(std::memory_order_relaxed)) return;
  // A sink that writes to the log would wait for the lock it already holds; such a line goes to
  // standard error alone (when that is on), never to the sinks.
  thread_local bool in_sinks = false;
  // The copy also gives fprintf the terminating zero that a string_view does not promise.
  LogEntry entry{level, std::string(message)};
  if (in_sinks) {
    if (s.stderr_on.load(std::memory_order_relaxed)) {
      std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), entry.message.c_str());
    }
    return;
  }
  // Held until every sink has returned, so lines from different threads keep one order everywhere,
  // and a slow sink delays all other writers.
  std::lock_guard lock(s.mutex);
  if (s.stderr_on.load(std::memory_order_relaxed)) {
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), entry.message.c_str());
  }
  in_sinks = true;
  for (auto& [_, sink] : s.sinks) {
    try {
      sink(entry);
    } catch (...) {
      // A failing sink must not take the caller (a life-cycle call, a worker) down with it.
    }
  }
  // Always reached after the loop, because exceptions from sinks are caught inside it.
  in_sinks = false;
}

std::string Log::Describe(const std::exception& e) {
  std::string text = e.what();
  if (const auto* script = dynamic_cast<const ScriptError*>(&e); script && !script->StackTrace().empty()) {
    text += "\n" + script->StackTrace();
  }
  return text;
}

void Log::Exception(const std::exception& e, std::string_view context) {
  std::string text = context.empty() ? Describe(e) : std::string(context) + ": " + Describe(e);
  Write(LogLevel::Exception, text);
}

void Log::Exception(std::exception_ptr e, std::string_view context) {
  try {
    // A null pointer throws nothing, so neither handler runs and no line is written.
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Exception(ex, context);
  } catch (...) {
    Write(LogLevel::Exception, std::string(context.empty() ? "" : std::string(context) + ": ") + "unknown exception");
  }
}

// Relaxed order is enough because the flag publishes no other data; another thread may notice a
// change slightly late.
bool Log::Enabled() { return State().enabled.load(std::memory_order_relaxed); }
void Log::SetEnabled(bool on) { State().enabled.store(on, std::memory_order_relaxed); }
void Log::SetStderrEnabled(bool on) { State().stderr_on.store(on, std::memory_order_relaxed); }

int Log::AddSink(Sink sink) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.next_id++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

// Waits for a Write in progress, so once it returns the sink is not running and will not be called
// again. An unknown id is ignored.
void Log::RemoveSink(int id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

LogCapture::LogCapture() {
  sink_id_ = Log::AddSink([this](const LogEntry& e) {
    std::lock_guard lock(mutex_);
    entries_.push_back(e);
  });
}

// Must come before the members die, since the installed lambda holds this.
LogCapture::~LogCapture() { Log::RemoveSink(sink_id_); }

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (e.level == level) out.push_back(e.message);
  }
  return out;
}

// An empty text matches any entry, so the result is then true as soon as one line was captured.
bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.message.find(text) != std::string::npos) return true;
  }
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.level == level && e.message.find(text) != std::string::npos) return true;
  }
  return false;
}

std::size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : entries_) n += e.level == level ? 1 : 0;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace engine
