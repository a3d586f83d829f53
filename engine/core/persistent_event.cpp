/*
 * Stores, loads and runs the listeners that a scene or prefab file binds to an event. Load checks
 * each stored record with ReadCall and keeps the good ones as entries; Save writes entries back
 * under the same keys. InvokePersistent walks the entries and looks up each method by name on its
 * target at call time, so a missing target or method shows up only then. Bad records are reported
 * and skipped while loading, whereas a listener that cannot be called is skipped with one warning.
 */
#include "engine/core/persistent_event.h"

#include "engine/core/log.h"
#include "engine/reflect/record.h"

namespace engine {

namespace {

struct ArgumentKey {
  const char* key;
  PersistentArgument kind;
};
// Links stored keys to argument kinds, for reading in ReadCall and for writing through KeyOf. None
// and EventValue are absent on purpose: None writes no key, and EventValue is stored as "dynamic":
// true.
constexpr ArgumentKey kArgumentKeys[] = {
    {"int", PersistentArgument::Int},       {"float", PersistentArgument::Float},
    {"bool", PersistentArgument::Bool},     {"string", PersistentArgument::String},
    {"object", PersistentArgument::Object},
};

// Null means the kind has no constant to store, and Save then writes no argument key.
const char* KeyOf(PersistentArgument kind) {
  for (const auto& k : kArgumentKeys) {
    if (k.kind == kind) return k.key;
  }
  return nullptr;
}

// Names an object for messages, as in 'Door' (Switch). A class without type information is shown
// by its demangled C++ name.
std::string ObjectLabel(const Object& o) {
  const TypeInfo* t = o.GetTypeInfo();
  return "'" + o.Name() + "' (" + (t ? t->Name() : DemangledTypeName(typeid(o))) + ")";
}

// One stored entry; false with the reason when it has the wrong shape.
bool ReadCall(const Value& v, PersistentCall& out, std::string& why) {
  if (v.GetKind() != Value::Kind::Record) {
    why = "a listener is an object with \"target\" and \"method\"";
    return false;
  }
  // Shared by "dynamic" and the constant keys, so {"int": 3, "dynamic": true} is refused in either
  // order.
  bool has_argument = false;
  for (const auto& [key, value] : v.AsRecord()) {
    if (key == "target") {
      if (value.IsNil()) continue;  // a reference that did not resolve: kept, warned about when called
      if (value.GetKind() != Value::Kind::Object) {
        why = "\"target\" must be a reference to an object";
        return false;
      }
      out.target = Ref<Object>(value.AsObject());
    } else if (key == "method") {
      if (value.GetKind() != Value::Kind::String || value.AsString().empty()) {
        why = "\"method\" must be a method name";
        return false;
      }
      out.method = value.AsString();
    } else if (key == "enabled") {
      if (value.GetKind() != Value::Kind::Bool) {
        why = "\"enabled\" must be true or false";
        return false;
      }
      out.enabled = value.AsBool();
    } else if (key == "dynamic") {
      if (value.GetKind() != Value::Kind::Bool) {
        why = "\"dynamic\" must be true or false";
        return false;
      }
      // "dynamic": false counts as absent and still leaves room for a constant.
      if (value.AsBool()) {
        if (has_argument) {
          why = "a listener passes one argument at most";
          return false;
        }
        has_argument = true;
        out.argument = PersistentArgument::EventValue;
      }
    } else {
      const ArgumentKey* found = nullptr;
      for (const auto& k : kArgumentKeys) {
        if (key == k.key) found = &k;
      }
      // An unknown key rejects the whole listener, so a misspelt key is reported and not silently
      // dropped.
      if (!found) {
        why = "unknown entry \"" + key + "\"";
        return false;
      }
      if (has_argument) {
        why = "a listener passes one argument at most";
        return false;
      }
      has_argument = true;
      out.argument = found->kind;
      // A value of the wrong kind raises ValueError; it becomes the reason text here, so one bad
      // constant does not abort the whole load.
      try {
        switch (found->kind) {
          case PersistentArgument::Int: out.constant = Value(value.AsInt()); break;
          case PersistentArgument::Float: out.constant = Value(value.AsDouble()); break;
          case PersistentArgument::Bool: out.constant = Value(value.AsBool()); break;
          case PersistentArgument::String: out.constant = Value(value.AsString()); break;
          case PersistentArgument::Object:
            // Nil is accepted, so a listener can pass an empty reference as its constant.
            if (!value.IsNil() && value.GetKind() != Value::Kind::Object) throw ValueError("a reference expected");
            out.constant = value;
            break;
          default: break;
        }
      } catch (const ValueError& e) {
        why = "\"" + key + "\": " + e.what();
        return false;
      }
    }
  }
  // Checked after the loop because the keys may come in any order. A missing target is not an
  // error here; InvokeEntry warns about it.
  if (out.method.empty()) {
    why = "a listener needs \"method\"";
    return false;
  }
  return true;
}

}  // namespace

// Null stands for a bad index as well as for a target that is unset or destroyed.
Object* PersistentEventBase::GetPersistentTarget(int index) const {
  if (index < 0 || index >= GetPersistentEventCount()) return nullptr;
  return calls_[static_cast<std::size_t>(index)].call.target.Get();
}

std::string PersistentEventBase::GetPersistentMethodName(int index) const {
  if (index < 0 || index >= GetPersistentEventCount()) return {};
  return calls_[static_cast<std::size_t>(index)].call.method;
}

void PersistentEventBase::SetPersistentListenerEnabled(int index, bool enabled) {
  if (index < 0 || index >= GetPersistentEventCount()) return;
  calls_[static_cast<std::size_t>(index)].call.enabled = enabled;
}

// Returns copies, so changing them does not affect the event. The warning state and the target
// label stay behind.
std::vector<PersistentCall> PersistentEventBase::PersistentCalls() const {
  std::vector<PersistentCall> out;
  out.reserve(calls_.size());
  for (const Entry& e : calls_) out.push_back(e.call);
  return out;
}

PersistentEventBase::Entry PersistentEventBase::MakeEntry(PersistentCall call) {
  Entry e{std::move(call), false, {}};
  // The label is taken while the target is alive, since its name cannot be read once it is
  // destroyed. The leading space lets it follow "its target" directly in the warning.
  if (Object* t = e.call.target.Get()) e.target_label = " " + ObjectLabel(*t);
  return e;
}

void PersistentEventBase::AddPersistentCall(PersistentCall call) { calls_.push_back(MakeEntry(std::move(call))); }

// Writes one record per entry, in call order. A listener passing the integer 3 gets "target",
// "method" and "int": 3.
Value PersistentEventBase::Save() const {
  Value::List out;
  out.reserve(calls_.size());
  for (const Entry& e : calls_) {
    Value::Record r;
    r.emplace_back("target", Value::FromObject(e.call.target.Get()));
    r.emplace_back("method", e.call.method);
    if (e.call.argument == PersistentArgument::EventValue) {
      r.emplace_back("dynamic", true);
    } else if (const char* key = KeyOf(e.call.argument)) {
      r.emplace_back(key, e.call.constant);
    }
    // Written only when off, which keeps the usual record short; on reading, a missing key leaves
    // the default of PersistentCall.
    if (!e.call.enabled) r.emplace_back("enabled", false);
    out.emplace_back(std::move(r));
  }
  return Value(std::move(out));
}

// Accepts another event to copy from, a list of records, or nil for no listeners. Whatever is
// accepted replaces the present listeners instead of adding to them.
void PersistentEventBase::Load(const Value& stored) {
  if (stored.GetKind() == Value::Kind::Object) {
    auto* other = dynamic_cast<PersistentEventBase*>(stored.AsObject());
    if (!other) throw ValueError("an event or a list of listeners expected");
    // Loading an event from itself changes nothing, not even which entries have already warned.
    if (other == this) return;
    std::vector<Entry> copy = other->calls_;
    // The copy belongs to a different event, so it gets its own first warning.
    for (Entry& e : copy) e.warned = false;
    calls_ = std::move(copy);
    return;
  }
  // Collected aside and moved in at the end, so a throw on the way leaves the present listeners
  // untouched.
  std::vector<Entry> calls;
  if (!stored.IsNil()) {
    if (stored.GetKind() != Value::Kind::List) throw ValueError("a list of listeners expected, got " + std::string(Value::KindName(stored.GetKind())));
    const Value::List& list = stored.AsList();
    for (std::size_t i = 0; i < list.size(); ++i) {
      PersistentCall call;
      std::string why;
      if (!ReadCall(list[i], call, why)) {
        // The number is the position in the stored list. After a skip, later entries move up: if
        // listener 1 is dropped, stored listener 2 becomes index 1.
        RecordIssues::Report("listener " + std::to_string(i) + ": " + why + "; the listener is skipped");
        continue;
      }
      calls.push_back(MakeEntry(std::move(call)));
    }
  }
  calls_ = std::move(calls);
}

void PersistentEventBase::InvokePersistent(std::span<const Value> args) {
  // By index: a listener may add scene-bound calls (they run from the next round on) or clear
  // them (the round stops there).
  const std::size_t count = calls_.size();
  for (std::size_t i = 0; i < count && i < calls_.size(); ++i) InvokeEntry(calls_[i], args);
}

void PersistentEventBase::InvokeEntry(Entry& e, std::span<const Value> args) {
  if (!e.call.enabled) return;
  // Limits each entry to one warning, since an event may fire very often. Enabling the listener
  // again does not reset this.
  auto warn_once = [&](const std::string& why) {
    if (e.warned) return;
    // Set before logging, so that a sink which fires this event again does not repeat the warning.
    e.warned = true;
    Log::Warning("The scene-bound listener '" + e.call.method + "' is skipped: " + why +
                 ". Fix the listener in the scene or prefab file, or remove it.");
  };
  Object* target = e.call.target.Get();
  if (!target) {
    // An empty label means MakeEntry saw no target, which separates a target that was never there
    // from one destroyed since.
    return warn_once(e.target_label.empty() ? std::string("its target was never set (or did not resolve)")
                                            : "its target" + e.target_label + " has been destroyed");
  }
  const TypeInfo* type = target->GetTypeInfo();
  if (!type) return warn_once("the class of its target " + ObjectLabel(*target) + " is not registered");

  std::vector<Value> call_args;
  switch (e.call.argument) {
    case PersistentArgument::None: break;
    // Passes on everything the event was fired with, which is nothing for an event without a
    // value.
    case PersistentArgument::EventValue: call_args.assign(args.begin(), args.end()); break;
    default: call_args.push_back(e.call.constant); break;
  }
  // The lookup uses the argument values as well as the name, so the kind of the constant can
  // decide which method is found.
  const MethodInfo* method = type->FindMethod(e.call.method, std::span<const Value>(call_args));
  if (method && !method->is_static) {
    // The listener may add or clear calls and so invalidate e. Nothing may touch e after this
    // line, and call_args is a local copy for the same reason.
    method->invoke(target, call_args);
    return;
  }
  // With exactly one argument the name may also be a writable property: the method "visible" with
  // "bool": true sets visible to true.
  if (call_args.size() == 1) {
    const PropertyInfo* p = type->FindProperty(e.call.method);
    if (p && p->set && !p->is_static) {
      p->set(target, call_args[0]);
      return;
    }
  }
  // Lists the kinds that were tried, separated by commas; without arguments the message shows
  // "()".
  std::string given;
  for (const Value& a : call_args) given += (given.empty() ? "" : ", ") + std::string(Value::KindName(a.GetKind()));
  warn_once("its target " + ObjectLabel(*target) + " has no method '" + e.call.method + "' taking (" + given + ")");
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_ENUM(PersistentArgument, "PersistentArgument") {
  // These names are listed by hand, so a new enumerator needs its own entry here.
  e.Value("None", PersistentArgument::None).Value("Int", PersistentArgument::Int);
  e.Value("Float", PersistentArgument::Float).Value("Bool", PersistentArgument::Bool);
  e.Value("String", PersistentArgument::String).Value("Object", PersistentArgument::Object);
  e.Value("EventValue", PersistentArgument::EventValue);
}

ENGINE_REGISTER_CLASS(PersistentEventBase, "PersistentEventBase") {
  c.Method("GetPersistentEventCount", &PersistentEventBase::GetPersistentEventCount);
  c.Method("GetPersistentTarget", &PersistentEventBase::GetPersistentTarget);
  c.Method("GetPersistentMethodName", &PersistentEventBase::GetPersistentMethodName);
  c.Method("SetPersistentListenerEnabled", &PersistentEventBase::SetPersistentListenerEnabled);
  c.Method("RemoveAllListeners", &PersistentEventBase::RemoveAllListeners);
  // Registered with a getter alone, unlike the methods above.
  c.Property("runtimeListenerCount", &PersistentEventBase::RuntimeListenerCount);
}

namespace {
// The constant exists for its initializer, which runs the registrations during static
// initialization, without an explicit call.
const bool kEventsRegistered = [] {
  // Each payload type is registered separately under its own name, so a new payload type needs a
  // further line.
  RegisterPersistentEvent<>("PersistentEvent");
  RegisterPersistentEvent<bool>("PersistentEventBool");
  RegisterPersistentEvent<int>("PersistentEventInt");
  RegisterPersistentEvent<float>("PersistentEventFloat");
  RegisterPersistentEvent<std::string>("PersistentEventString");
  RegisterPersistentEvent<Vector2>("PersistentEventVector2");
  return true;
}();
}  // namespace

}  // namespace engine
