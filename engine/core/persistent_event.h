#pragma once
// PersistentEvent<A...>: an event whose listeners come in two sets.
//
// - Scene-bound listeners (persistent calls) are read from scene and prefab files: a target
//   object, the name of a method registered on the target's class (or of a writable property),
//   and what to pass: nothing, a constant (integer, float, boolean, string or object), or the
//   event's own values. They are called by name through the type registry.
// - Run-time listeners are callbacks added by code (AddListener), removed by identity
//   (RemoveListener, as engine::Event does). RemoveAllListeners removes only these.
//
// Invoke calls the scene-bound listeners, in file order, then the run-time ones, in the order
// added (a snapshot: listeners may add or remove listeners). A scene-bound listener whose target
// is gone, or whose target has no such method for its argument, logs a warning once and is
// skipped. An exception from a listener stops the round and reaches the caller, as with Event.
//
// A component declares one as a field and registers it with c.Field: scripts then reach the
// event object itself (`btn.onClick:AddListener(f)`), while scene files, Instantiate (which remaps
// targets inside the copy) and the asset sweep see its scene-bound calls:
//
//   class Clicker : public engine::Component {
//    public:
//     engine::PersistentEvent<> onClick;
//     engine::PersistentEvent<int> onValue;
//   };
//   c.Field("onClick", &Clicker::onClick);
//
// Event types with other arguments register their class once with RegisterPersistentEvent<A...>
// (the common ones are registered here: none, bool, int, float, string, Vector2).

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/reflect/object.h"
#include "engine/reflect/type_registry.h"
#include "engine/reflect/value.h"

namespace engine {

// What a scene-bound listener passes to its method.
enum class PersistentArgument { None = 0, Int = 1, Float = 2, Bool = 3, String = 4, Object = 5, EventValue = 6 };

struct PersistentCall {
  Ref<Object> target;
  std::string method;
  PersistentArgument argument = PersistentArgument::None;
  Value constant;  // for Int, Float, Bool, String and Object
  bool enabled = true;
};

class PersistentEventBase : public Object {
 public:
  PersistentEventBase() = default;

  int GetPersistentEventCount() const { return static_cast<int>(calls_.size()); }
  // None when out of range or gone.
  Object* GetPersistentTarget(int index) const;
  std::string GetPersistentMethodName(int index) const;  // empty when out of range
  void SetPersistentListenerEnabled(int index, bool enabled);
  std::vector<PersistentCall> PersistentCalls() const;
  void AddPersistentCall(PersistentCall call);
  void ClearPersistentCalls() { calls_.clear(); }

  virtual void RemoveAllListeners() = 0;
  virtual int RuntimeListenerCount() const = 0;

  // The stored form: a list of records {"target", "method", one of "int" "float" "bool" "string"
  // "object" (the constant) or "dynamic": true, "enabled"}, as scene files write them.
  Value Save() const;
  // Replaces the scene-bound listeners with those of a stored form, or with those of another
  // event object given as a value; run-time listeners stay. Entries of the wrong shape are
  // skipped and reported through RecordIssues (with no collector in scope: ValueError).
  void Load(const Value& stored);

 protected:
  void InvokePersistent(std::span<const Value> args);
  bool HasPersistent() const { return !calls_.empty(); }

 private:
  struct Entry {
    PersistentCall call;
    bool warned = false;
    std::string target_label;  // the target as it was when the call was set, for warnings
  };
  static Entry MakeEntry(PersistentCall call);
  void InvokeEntry(Entry& e, std::span<const Value> args);
  std::vector<Entry> calls_;
};

template <class... A>
class PersistentEvent : public PersistentEventBase {
 public:
  using Handler = Callback<void(A...)>;

  void AddListener(Handler h) { runtime_.Add(std::move(h)); }
  void RemoveListener(const Handler& h) { runtime_.Remove(h); }
  void RemoveAllListeners() override { runtime_.Clear(); }
  int RuntimeListenerCount() const override { return static_cast<int>(runtime_.Count()); }

  void Invoke(A... args) {
    if (HasPersistent()) {
      std::array<Value, sizeof...(A)> values{ValueTraits<std::remove_cvref_t<A>>::To(args)...};
      InvokePersistent(std::span<const Value>(values.data(), values.size()));
    }
    runtime_.Invoke(args...);
  }

 private:
  Event<A...> runtime_;
};

template <class... A>
struct ValueTraits<PersistentEvent<A...>> {
  static Value Save(const PersistentEvent<A...>& e) { return e.Save(); }
  static void Load(PersistentEvent<A...>& e, const Value& v) { e.Load(v); }
  static TypeDesc Desc() { return {TypeDesc::Kind::Object, typeid(PersistentEvent<A...>), false, true}; }
};

// Registers PersistentEvent<A...> for scripts under `full_name` (AddListener, RemoveListener,
// RemoveAllListeners, Invoke, and the base's members).
template <class... A>
void RegisterPersistentEvent(std::string full_name) {
  using E = PersistentEvent<A...>;
  auto c = RegisterClass<E>(std::move(full_name));
  c.template Base<PersistentEventBase>();
  c.Method("AddListener", &E::AddListener);
  c.Method("RemoveListener", &E::RemoveListener);
  c.Method("Invoke", &E::Invoke);
}

}  // namespace engine
