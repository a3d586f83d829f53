#pragma once
// Callback<R(A...)>: a callable with identity, and Event<A...>: a multicast list of callbacks.
//
// Identity: two callbacks are equal when they call the same function on the same target (a
// member function bound to an object, or a free function), or when they were made from the same
// dynamic function (the same script function), or when one is a copy of the other. Lambdas get a
// fresh identity each time they are wrapped, shared by the copies.
//
// Calling is safe against self-replacement: the callable is shared, and a call holds its own
// reference, so a callback that replaces or clears itself (or the variable that holds it) while it
// runs does not destroy the code that is running.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/reflect/value.h"

namespace engine {

struct CallbackIdentity {
  const void* target = nullptr;
  std::array<std::uintptr_t, 2> function{};

  friend bool operator==(const CallbackIdentity&, const CallbackIdentity&) = default;

  template <class M>
  static CallbackIdentity Of(const void* target, M member) {
    static_assert(sizeof(M) <= sizeof(std::array<std::uintptr_t, 2>));
    CallbackIdentity id;
    id.target = target;
    std::memcpy(id.function.data(), &member, sizeof(M));
    return id;
  }
  static CallbackIdentity Unique();
  static CallbackIdentity OfDynamic(const DynamicFunction& f) {
    CallbackIdentity id;
    id.target = f.Owner();
    id.function[0] = reinterpret_cast<std::uintptr_t>(f.Identity());
    id.function[1] = 1;  // keeps dynamic identities apart from free functions
    return id;
  }
};

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  using Fn = std::function<R(A...)>;

  Callback() = default;
  Callback(std::nullptr_t) {}
  // A free function: identity is the function.
  Callback(R (*f)(A...)) {
    if (f) Set(Fn(f), CallbackIdentity::Of(nullptr, f));
  }
  // A lambda or other callable: a fresh identity.
  template <class F>
    requires(std::is_invocable_r_v<R, F&, A...> && !std::is_same_v<std::decay_t<F>, Callback> &&
             !std::is_convertible_v<F, R (*)(A...)> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
  Callback(F&& f) {
    Set(Fn(std::forward<F>(f)), CallbackIdentity::Unique());
  }
  // A captureless lambda converts to a function pointer; it still gets a fresh identity.
  template <class F>
    requires(std::is_convertible_v<F, R (*)(A...)> && !std::is_same_v<std::decay_t<F>, Callback> &&
             !std::is_pointer_v<std::decay_t<F>> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
  Callback(F&& f) {
    Set(Fn(std::forward<F>(f)), CallbackIdentity::Unique());
  }

  // A member function bound to an object: identity is (object, member function).
  template <class T>
  static Callback Bind(T* target, R (T::*member)(A...)) {
    Callback c;
    c.Set([target, member](A... a) -> R { return (target->*member)(std::forward<A>(a)...); },
          CallbackIdentity::Of(target, member));
    return c;
  }
  // Any callable with a given identity (used for script functions).
  static Callback WithIdentity(Fn fn, CallbackIdentity id) {
    Callback c;
    if (fn) c.Set(std::move(fn), id);
    return c;
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  const CallbackIdentity& Identity() const { return id_; }

  R operator()(A... args) const {
    std::shared_ptr<const Fn> hold = fn_;  // survives the callback clearing itself
    if (!hold) throw std::bad_function_call();
    return (*hold)(std::forward<A>(args)...);
  }

  friend bool operator==(const Callback& a, const Callback& b) {
    if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
    return a.id_ == b.id_;
  }
  friend bool operator==(const Callback& a, std::nullptr_t) { return !a.fn_; }

 private:
  void Set(Fn fn, CallbackIdentity id) {
    fn_ = std::make_shared<const Fn>(std::move(fn));
    id_ = id;
  }

  std::shared_ptr<const Fn> fn_;
  CallbackIdentity id_;
};

using Action = Callback<void()>;

// A multicast event. Add appends; Remove takes out the last callback with the same identity (as
// subtracting a handler does); Invoke calls a snapshot, so handlers may add or remove handlers.
template <class... A>
class Event {
 public:
  using Handler = Callback<void(A...)>;

  void Add(Handler h) {
    if (h) handlers_.push_back(std::move(h));
  }
  bool Remove(const Handler& h) {
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
      if (*it == h) {
        handlers_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }
  Event& operator+=(Handler h) {
    Add(std::move(h));
    return *this;
  }
  Event& operator-=(const Handler& h) {
    Remove(h);
    return *this;
  }
  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  std::size_t Count() const { return handlers_.size(); }

  // Calls every handler in order; an exception stops the remaining handlers and reaches the
  // caller, as with a multicast delegate.
  void Invoke(A... args) const {
    auto snapshot = handlers_;
    for (const auto& h : snapshot) h(args...);
  }

 private:
  std::vector<Handler> handlers_;
};

// A script or other dynamic function passed where a callback is expected: the arguments are
// converted to Values, the result back.
template <class R, class... A>
struct ValueTraits<Callback<R(A...)>> {
  static Callback<R(A...)> From(const Value& v) {
    if (v.IsNil()) return {};
    std::shared_ptr<DynamicFunction> f = v.AsFunction();
    auto fn = [f](A... args) -> R {
      std::array<Value, sizeof...(A)> values{ValueTraits<std::remove_cvref_t<A>>::To(args)...};
      std::span<const Value> in(values.data(), values.size());
      if constexpr (std::is_void_v<R>) {
        f->CallForEffect(in);
      } else {
        return ValueTraits<std::remove_cvref_t<R>>::From(f->Call(in));
      }
    };
    return Callback<R(A...)>::WithIdentity(fn, CallbackIdentity::OfDynamic(*f));
  }
  static Value To(const Callback<R(A...)>& cb);
  static TypeDesc Desc() { return {TypeDesc::Kind::Function, typeid(Callback<R(A...)>), false, true}; }
};

namespace detail {
// Wraps a native callback as a dynamic function (so scripts can receive and call it).
template <class R, class... A>
class NativeCallbackFunction : public DynamicFunction {
 public:
  explicit NativeCallbackFunction(Callback<R(A...)> cb) : cb_(std::move(cb)) {}
  Value Call(std::span<const Value> args) override { return CallImpl(args, std::index_sequence_for<A...>()); }
  const void* Identity() const override { return this; }

 private:
  template <std::size_t... I>
  Value CallImpl(std::span<const Value> args, std::index_sequence<I...>) {
    auto arg = [&](std::size_t i) -> const Value& {
      static const Value nil;
      return i < args.size() ? args[i] : nil;
    };
    if constexpr (std::is_void_v<R>) {
      cb_(ValueTraits<std::remove_cvref_t<A>>::From(arg(I))...);
      return Value();
    } else {
      return ValueTraits<std::remove_cvref_t<R>>::To(cb_(ValueTraits<std::remove_cvref_t<A>>::From(arg(I))...));
    }
  }
  Callback<R(A...)> cb_;
};
}  // namespace detail

template <class R, class... A>
Value ValueTraits<Callback<R(A...)>>::To(const Callback<R(A...)>& cb) {
  if (!cb) return Value();
  return Value(std::shared_ptr<DynamicFunction>(std::make_shared<detail::NativeCallbackFunction<R, A...>>(cb)));
}

}  // namespace engine
