#pragma once
// Counts the work that runs off the main thread on the engine's behalf (bundle reads, web
// transfers), so that a run with simulated time can let it finish between frames: stepping frames
// as fast as the machine allows must not outrun work that takes real time.

#include <atomic>

namespace engine {

class BackgroundWork {
 public:
  // One piece of work: counted from Begin until Done (or until the token goes).
  class Token {
   public:
    Token() = default;
    Token(Token&& other) noexcept : active_(other.active_.exchange(false)) {}
    Token& operator=(Token&& other) noexcept {
      if (this != &other) {
        Done();
        active_ = other.active_.exchange(false);
      }
      return *this;
    }
    ~Token() { Done(); }
    // Ends the work; later calls do nothing. Any thread.
    void Done();

   private:
    friend class BackgroundWork;
    explicit Token(bool active) : active_(active) {}
    std::atomic<bool> active_{false};
  };

  static Token Begin();
  static int Pending();
  // Blocks the caller until no work is pending or `timeout_seconds` have passed; true when idle.
  static bool WaitIdle(double timeout_seconds);
};

}  // namespace engine
