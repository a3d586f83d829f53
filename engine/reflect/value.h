#pragma once
// Value: the dynamic value that crosses the type registry (calls by name, scene and prefab
// fields, script calls). ValueTraits<T> converts between a C++ type and a Value and describes
// the type for overload resolution; other libraries add specialisations for their own types.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "engine/reflect/object.h"

namespace engine {

class Value;

// Raised when a Value does not have the shape a call or field needs.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something callable with Values: a script function, or a native function wrapped for scripts.
// Identity() names the function for callback identity (the same script function gives the same
// identity every time it is passed).
class DynamicFunction {
 public:
  virtual ~DynamicFunction() = default;
  virtual Value Call(std::span<const Value> args) = 0;
  // A call whose result nobody wants (a callback that returns nothing): the result is never
  // converted.
  virtual void CallForEffect(std::span<const Value> args);
  virtual const void* Identity() const { return this; }
  virtual const void* Owner() const { return nullptr; }
};

using Bytes = std::vector<std::uint8_t>;

// A reference to an object inside a Value. `owner` keeps alive an object the Value owns (one that
// a script created with a constructor); engine objects are held by `ref` alone.
struct ObjectValue {
  Ref<Object> ref;
  std::shared_ptr<Object> owner;
  std::type_index static_type = typeid(Object);
};

class Value {
 public:
  using List = std::vector<Value>;
  using Record = std::vector<std::pair<std::string, Value>>;  // keeps the order of its entries

  enum class Kind { Nil, Bool, Int, Float, String, Bytes, Object, List, Record, Function };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Bytes b) : v_(std::make_shared<Bytes>(std::move(b))) {}
  Value(ObjectValue o) : v_(std::move(o)) {}
  Value(List l) : v_(std::make_shared<List>(std::move(l))) {}
  Value(Record r) : v_(std::make_shared<Record>(std::move(r))) {}
  Value(std::shared_ptr<DynamicFunction> f) : v_(std::move(f)) {}

  template <class T>
    requires std::is_base_of_v<Object, T>
  static Value FromObject(T* o) {
    if (!o) return Value();
    return Value(ObjectValue{Ref<Object>(o), nullptr, typeid(T)});
  }
  template <class T>
    requires std::is_base_of_v<Object, T>
  static Value Owning(std::shared_ptr<T> o) {
    if (!o) return Value();
    Object* raw = o.get();
    return Value(ObjectValue{Ref<Object>(raw), std::move(o), typeid(T)});
  }

  Kind GetKind() const { return static_cast<Kind>(v_.index()); }
  bool IsNil() const { return GetKind() == Kind::Nil; }
  bool IsNumber() const { return GetKind() == Kind::Int || GetKind() == Kind::Float; }

  bool AsBool() const;
  std::int64_t AsInt() const;    // Int, or a Float with no fraction
  double AsDouble() const;       // Int or Float
  const std::string& AsString() const;
  Bytes ToBytes() const;  // Bytes, or a String's bytes
  const ObjectValue& AsObjectValue() const;
  Object* AsObject() const;      // none for Nil or a gone object
  const List& AsList() const;
  const Record& AsRecord() const;
  const Value* Find(std::string_view key) const;  // a Record's entry, or null
  const std::shared_ptr<DynamicFunction>& AsFunction() const;

  std::string ToDebugString() const;
  static const char* KindName(Kind k);

 private:
  [[noreturn]] void Mismatch(const char* wanted) const;

  std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<Bytes>,
               ObjectValue, std::shared_ptr<List>, std::shared_ptr<Record>,
               std::shared_ptr<DynamicFunction>>
      v_;
};

inline void DynamicFunction::CallForEffect(std::span<const Value> args) { Call(args); }

// Describes a parameter or result type for overload resolution and documentation.
struct TypeDesc {
  enum class Kind { Void, Any, Bool, Int, Float, String, Bytes, Enum, Object, List, Record, Function };
  Kind kind = Kind::Any;
  std::type_index cpp = typeid(void);  // the C++ type (for Object and Enum: the class or enum)
  bool out = false;                    // a non-const reference parameter: comes back as a result
  bool optional = false;               // Nil is accepted
  const TypeDesc* element = nullptr;   // for lists: the element type (static storage), else none
};

namespace detail {
// Makes a record (a class derived from engine::Record, see record.h) of the C++ type `cpp` from
// a Value::Record, field by field through the type registry. Defined in record.cpp.
std::shared_ptr<Object> RecordFromValue(std::type_index cpp, const Value& fields);
}  // namespace detail

// The primary template is left undefined: a type that crosses the registry needs traits.
template <class T, class Enable = void>
struct ValueTraits;

template <>
struct ValueTraits<Value> {
  static Value To(const Value& v) { return v; }
  static Value From(const Value& v) { return v; }
  static TypeDesc Desc() { return {TypeDesc::Kind::Any, typeid(Value)}; }
};

template <>
struct ValueTraits<bool> {
  static Value To(bool b) { return Value(b); }
  static bool From(const Value& v) { return v.AsBool(); }
  static TypeDesc Desc() { return {TypeDesc::Kind::Bool, typeid(bool)}; }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Value To(T i) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      return Value(static_cast<std::int64_t>(i));  // wraps above 2^63, as the scripts' integers do
    } else {
      return Value(static_cast<std::int64_t>(i));
    }
  }
  static T From(const Value& v) {
    std::int64_t i = v.AsInt();
    if constexpr (sizeof(T) < sizeof(std::int64_t)) {
      // Out-of-range integers wrap like a 64-bit to narrower conversion; a script passing 2^32 - 1
      // for an unsigned 32-bit value gets exactly that value.
      return static_cast<T>(i);
    } else {
      return static_cast<T>(i);
    }
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::Int, typeid(T)}; }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static Value To(T d) { return Value(static_cast<double>(d)); }
  static T From(const Value& v) { return static_cast<T>(v.AsDouble()); }
  static TypeDesc Desc() { return {TypeDesc::Kind::Float, typeid(T)}; }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static Value To(T e) { return Value(static_cast<std::int64_t>(e)); }
  static T From(const Value& v) { return static_cast<T>(v.AsInt()); }
  static TypeDesc Desc() { return {TypeDesc::Kind::Enum, typeid(T)}; }
};

template <>
struct ValueTraits<std::string> {
  static Value To(const std::string& s) { return Value(s); }
  static std::string From(const Value& v) {
    if (v.IsNil()) return std::string();
    return v.AsString();
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::String, typeid(std::string), false, true}; }
};

template <>
struct ValueTraits<std::string_view> {
  static Value To(std::string_view s) { return Value(std::string(s)); }
  static TypeDesc Desc() { return {TypeDesc::Kind::String, typeid(std::string)}; }
};

template <>
struct ValueTraits<Bytes> {
  static Value To(const Bytes& b) { return Value(b); }
  static Bytes From(const Value& v) {
    if (v.IsNil()) return Bytes();
    return v.ToBytes();
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::Bytes, typeid(Bytes), false, true}; }
};

template <class T>
struct ValueTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static Value To(T* o) { return Value::FromObject(o); }
  static T* From(const Value& v) {
    if (v.IsNil()) return nullptr;
    Object* o = v.AsObject();
    if (!o) return nullptr;
    T* t = dynamic_cast<T*>(o);
    if (!t) throw ValueError("an object of another class was given where a " + std::string(typeid(T).name()) + " is needed");
    return t;
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::Object, typeid(T), false, true}; }
};

template <class T>
struct ValueTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static Value To(const Ref<T>& r) { return Value::FromObject(r.Get()); }
  static Ref<T> From(const Value& v) { return Ref<T>(ValueTraits<T*>::From(v)); }
  static TypeDesc Desc() { return ValueTraits<T*>::Desc(); }
};

template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static Value To(const std::shared_ptr<T>& p) { return Value::Owning(p); }
  static std::shared_ptr<T> From(const Value& v) {
    if (v.IsNil()) return nullptr;
    if (v.GetKind() == Value::Kind::Record) {
      // A record written out field by field (a scene file, a script table): made anew.
      auto made = std::dynamic_pointer_cast<T>(detail::RecordFromValue(typeid(T), v));
      if (!made) throw ValueError("a record with fields was given where an object is needed");
      return made;
    }
    const ObjectValue& ov = v.AsObjectValue();
    auto t = std::dynamic_pointer_cast<T>(ov.owner);
    if (!t && ov.ref) throw ValueError("this object is not owned by the value that carries it");
    return t;
  }
  static TypeDesc Desc() { return ValueTraits<T*>::Desc(); }
};

template <class T>
struct ValueTraits<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static Value To(const std::vector<T>& list) {
    Value::List out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(ValueTraits<T>::To(e));
    return Value(std::move(out));
  }
  static std::vector<T> From(const Value& v) {
    std::vector<T> out;
    if (v.IsNil()) return out;
    for (const auto& e : v.AsList()) out.push_back(ValueTraits<T>::From(e));
    return out;
  }
  static TypeDesc Desc() {
    static const TypeDesc element = ValueTraits<T>::Desc();
    TypeDesc d{TypeDesc::Kind::List, typeid(std::vector<T>), false, true};
    d.element = &element;
    return d;
  }
};

template <class T>
struct ValueTraits<std::map<std::string, T>> {
  static Value To(const std::map<std::string, T>& m) {
    Value::Record out;
    for (const auto& [k, e] : m) out.emplace_back(k, ValueTraits<T>::To(e));
    return Value(std::move(out));
  }
  static std::map<std::string, T> From(const Value& v) {
    std::map<std::string, T> out;
    if (v.IsNil()) return out;
    for (const auto& [k, e] : v.AsRecord()) out[k] = ValueTraits<T>::From(e);
    return out;
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::Record, typeid(std::map<std::string, T>), false, true}; }
};

template <class T>
struct ValueTraits<std::optional<T>> {
  static Value To(const std::optional<T>& o) { return o ? ValueTraits<T>::To(*o) : Value(); }
  static std::optional<T> From(const Value& v) {
    if (v.IsNil()) return std::nullopt;
    return ValueTraits<T>::From(v);
  }
  static TypeDesc Desc() {
    TypeDesc d = ValueTraits<T>::Desc();
    d.optional = true;
    return d;
  }
};

// A member that lives in place and whose stored form differs from what scripts see (a persistent
// event): scripts reach the member itself as an object, while scene files, Instantiate and the
// asset sweep read its stored form with Save and write it with Load. ClassBuilder::Field
// registers such members that way.
template <class M>
concept StoredInPlace = std::is_base_of_v<Object, M> && requires(M& m, const M& cm, const Value& v) {
  { ValueTraits<M>::Save(cm) } -> std::same_as<Value>;
  ValueTraits<M>::Load(m, v);
};

template <class T>
concept HasValueTraits = requires { ValueTraits<std::remove_cvref_t<T>>::Desc(); };

}  // namespace engine
