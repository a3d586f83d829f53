#pragma once
// The root of every object that the engine, the type registry and the scripts can hold.
//
// An Object carries a liveness token. Code that keeps an object beyond the current call keeps a
// Ref<T>, which reads as none once the object is gone; it never dangles, so a Ref may sit in a
// static field for the whole run.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class TypeInfo;

namespace detail {
struct Life {
  bool alive = true;
};
}  // namespace detail

// Thrown when code reaches through a Ref whose object is gone. Life-cycle calls, timers and
// script calls catch it like any other exception and log it.
class MissingReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Object {
 public:
  Object() : life_(std::make_shared<detail::Life>()) {}
  virtual ~Object() { life_->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Components answer with their object's name.
  virtual const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The registered type of this object's dynamic class; null when that class is not registered.
  const TypeInfo* GetTypeInfo() const;

  // False once the object has been destroyed (or, for engine objects, its destruction ran).
  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<detail::Life>& LifeToken() const { return life_; }

 protected:
  // Marks the object dead ahead of its deletion; Refs read as none from here on.
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<detail::Life> life_;
  std::string name_;
};

// A non-owning handle that reads as none once its object is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->LifeToken() : nullptr) {}
  template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  T* Get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return &Checked(); }
  T& operator*() const { return Checked(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    ptr_ = nullptr;
    life_.reset();
  }

  // Two handles are equal when they read as the same object; every gone handle equals none.
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
  friend bool operator==(const Ref& a, const T* p) { return a.Get() == p; }

 private:
  T& Checked() const {
    T* p = Get();
    if (!p) {
      throw MissingReferenceError(
          "The object behind this reference has been destroyed (or was never set); "
          "check the reference before using it.");
    }
    return *p;
  }

  T* ptr_ = nullptr;
  std::shared_ptr<detail::Life> life_;
};

template <class T>
Ref(T*) -> Ref<T>;

// True when the pointer is set and its object is alive.
inline bool IsAlive(const Object* o) { return o && o->IsAlive(); }

}  // namespace engine
