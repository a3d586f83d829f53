#pragma once
// A quit asked for by a signal (Ctrl-C, SIGTERM). The runners' signal handlers raise it; the
// frame loop sees it between frames. Code that may never come back to the frame loop on its own
// (a script stuck in a loop) is stopped by an interrupter, which a subsystem that runs such code
// installs: the Lua environment installs one that makes the running script raise an error.

namespace engine {

class QuitSignal {
 public:
  // Async-signal-safe: records the request and calls the interrupter with the signal's number.
  static void Raise(int signal_number) noexcept;
  static bool Raised() noexcept;
  // A new run forgets an earlier request.
  static void Clear() noexcept;

  // Runs inside the signal handler (on whichever thread took the signal): it may only do what is
  // async-signal-safe. One interrupter; installing it again replaces it.
  using Interrupter = void (*)(int signal_number) noexcept;
  static void SetInterrupter(Interrupter interrupter) noexcept;
};

}  // namespace engine
