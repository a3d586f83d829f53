#pragma once
// Routines: C++20 coroutines run by the engine on behalf of a component.
//
//   engine::Routine Blink() {
//     for (;;) {
//       co_await engine::WaitForSeconds{0.5f};  // scaled time
//       Toggle();
//     }
//   }
//   StartCoroutine(Blink());
//
// Awaitables: NextFrame, WaitForSeconds (scaled time), WaitForSecondsRealtime (unscaled),
// WaitUntil / WaitWhile (a condition checked once per frame), a std::shared_ptr<AsyncOperation>
// (until it is done) and a RoutineHandle (until that routine has ended). Every wait resumes no
// earlier than the next frame; routines resume after the Update phase. An exception that leaves a
// routine is logged and ends it.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/reflect/object.h"

namespace engine {

class Component;

// Something that finishes later (a load, a request). Polled once per frame by waiting routines.
class AsyncOperation : public Object {
 public:
  virtual bool IsDone() const = 0;
  virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

struct NextFrame {};
struct WaitForSeconds {
  float seconds;
};
struct WaitForSecondsRealtime {
  float seconds;
};

namespace detail {
// GCC 12 destroys twice a temporary made by aggregate initialisation inside a co_await
// expression; a lambda that captures by copy something with a destructor (a shared_ptr, a
// string) is such a temporary. Conditions therefore take the callable through a constructor (the
// wait types are no aggregates), and a temporary lambda whose destruction matters is refused:
// name it first (`auto ready = [p] { ... }; co_await WaitUntil(ready);`). Lambdas capturing
// `this` or by reference are fine inline.
template <class F>
constexpr bool kSafeConditionArgument =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>> ||
    std::is_same_v<std::remove_cvref_t<F>, std::function<bool()>>;
}  // namespace detail

// Resumes the routine on the first frame on which the condition is true (checked once a frame).
class WaitUntil {
 public:
  template <class F>
    requires std::is_invocable_r_v<bool, F&>
  explicit WaitUntil(F&& condition) : condition(std::forward<F>(condition)) {
    static_assert(detail::kSafeConditionArgument<F>,
                  "name this lambda before the co_await (see routine.h): GCC 12 would destroy its captures twice");
  }
  std::function<bool()> condition;
};

// Resumes the routine on the first frame on which the condition is false.
class WaitWhile {
 public:
  template <class F>
    requires std::is_invocable_r_v<bool, F&>
  explicit WaitWhile(F&& condition) : condition(std::forward<F>(condition)) {
    static_assert(detail::kSafeConditionArgument<F>,
                  "name this lambda before the co_await (see routine.h): GCC 12 would destroy its captures twice");
  }
  std::function<bool()> condition;
};

namespace detail {
struct RoutineState;
}

// A weak handle to a running routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  const std::weak_ptr<detail::RoutineState>& State() const { return state_; }

 private:
  std::weak_ptr<detail::RoutineState> state_;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct Wait {
    enum class Kind { Frame, Seconds, Realtime, Until, While, Operation, Other } kind = Kind::Frame;
    double until = 0;  // Seconds: scaled time; Realtime: unscaled time
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
    std::weak_ptr<detail::RoutineState> other;
  };

  struct promise_type {
    Wait wait;
    std::exception_ptr error;  // what left the body; the engine logs it with the owner
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    template <class A>
    auto await_transform(A&& a);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

namespace detail {
struct RoutineAwaiter {
  Routine::Wait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
double RoutineScaledNow();
double RoutineRealNow();
}  // namespace detail

template <class A>
auto Routine::promise_type::await_transform(A&& a) {
  using D = std::decay_t<A>;
  Wait w;
  if constexpr (std::is_same_v<D, NextFrame>) {
    w.kind = Wait::Kind::Frame;
  } else if constexpr (std::is_same_v<D, WaitForSeconds>) {
    w.kind = Wait::Kind::Seconds;
    w.until = detail::RoutineScaledNow() + a.seconds;
  } else if constexpr (std::is_same_v<D, WaitForSecondsRealtime>) {
    w.kind = Wait::Kind::Realtime;
    w.until = detail::RoutineRealNow() + a.seconds;
  } else if constexpr (std::is_same_v<D, WaitUntil>) {
    w.kind = Wait::Kind::Until;
    w.condition = a.condition;
  } else if constexpr (std::is_same_v<D, WaitWhile>) {
    w.kind = Wait::Kind::While;
    w.condition = a.condition;
  } else if constexpr (std::is_same_v<D, RoutineHandle>) {
    w.kind = Wait::Kind::Other;
    w.other = a.State();
  } else if constexpr (requires { std::shared_ptr<AsyncOperation>(a); }) {
    w.kind = Wait::Kind::Operation;
    w.operation = std::shared_ptr<AsyncOperation>(a);
  } else {
    static_assert(sizeof(D) == 0, "a routine can await NextFrame, WaitForSeconds, WaitForSecondsRealtime, "
                                  "WaitUntil, WaitWhile, an AsyncOperation or a RoutineHandle");
  }
  return detail::RoutineAwaiter{std::move(w)};
}

}  // namespace engine
