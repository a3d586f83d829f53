#pragma once
// The type registry: one TypeInfo per registered class, with its bare and full names, its base,
// an optional factory, and its methods, fields and properties as Value-based accessors.
//
// Register a class once, at the bottom of its own .cpp file:
//
//   ENGINE_REGISTER_CLASS(TimerManager, "TimerManager") {
//     c.Base<engine::Component>().Factory();
//     c.Method("Init", &TimerManager::Init);
//     c.StaticProperty("Instance", &TimerManager::Instance);
//   }
//
// Overloads are registered under the same name; calls pick by argument count and kinds.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/reflect/object.h"
#include "engine/reflect/value.h"

namespace engine {

class TypeInfo;

// The arguments and result of a call without Values (MethodInfo::plain). An argument is left
// uninitialised but for the member of its kind (a call's arguments cost nothing to set up).
struct PlainArg {
  std::int64_t i;  // bool (0 or 1), integers, enums
  double d;
  const char* text;  // a string's bytes, valid for the call
  std::size_t size;
};
struct PlainResult {
  Value::Kind kind = Value::Kind::Nil;  // Nil (nothing), Bool, Int, Float or String
  bool b = false;
  std::int64_t i = 0;
  double d = 0;
  // A string result is handed here while it still exists, so the caller uses it without a copy
  // (set by every caller of a method whose result is a string); it may throw.
  void (*take_string)(void* context, const char* data, std::size_t size) = nullptr;
  void* context = nullptr;
};

struct MethodInfo {
  std::string name;
  bool is_static = false;
  std::vector<TypeDesc> params;
  TypeDesc result;
  // Calls the method on `self` (ignored for static methods). Out parameters (non-const
  // references) are written back into `args`: a given value goes in as with a `ref`, a nil or a
  // left-off one starts from the type's default. Throws ValueError for arguments of the wrong kind.
  std::function<Value(Object* self, std::span<Value> args)> invoke;
  // The same call without Values, set for methods with at most 8 parameters that are all plain
  // (bool, integers, enums, floating point, std::string by value or const reference) and a plain
  // result or none. The caller hands every argument of its parameter's kind, integers within
  // their C++ type, and for an instance method a live object of the method's class as `self`:
  // nothing is checked here (the script bridge's fast path).
  std::function<void(Object* self, const PlainArg* args, PlainResult& result)> plain;
  const TypeInfo* owner = nullptr;

  bool HasOutParams() const;
};

struct PropertyInfo {
  std::string name;
  bool is_static = false;
  bool is_field = false;  // a plain field (serialised by scene files); otherwise a property
  TypeDesc type;
  std::function<Value(Object* self)> get;         // empty when write-only
  std::function<void(Object* self, const Value&)> set;  // empty when read-only
  // For a member stored in place (StoredInPlace, e.g. a persistent event): its stored form, which
  // scene files, Instantiate and the asset sweep use instead of get and set. Empty otherwise.
  std::function<Value(Object* self)> save;
  std::function<void(Object* self, const Value&)> load;
  const TypeInfo* owner = nullptr;

  // The stored form: save when there is one, else get.
  Value Stored(Object* self) const { return save ? save(self) : get(self); }
  // Writes the stored form: load when there is one, else set.
  void Restore(Object* self, const Value& v) const { load ? load(self, v) : set(self, v); }
  bool CanStore() const { return save ? static_cast<bool>(load) : get && set; }
};

struct ConstructorInfo {
  std::vector<TypeDesc> params;
  std::function<Value(std::span<Value> args)> invoke;  // gives an owning object Value
};

class TypeInfo {
 public:
  TypeInfo(std::type_index cpp, std::string full_name);

  const std::string& Name() const { return name_; }          // bare: "TimerManager"
  const std::string& FullName() const { return full_name_; }  // "Vantor.LocalDb.LocalDbMgr"
  std::type_index CppType() const { return cpp_; }
  const TypeInfo* Base() const;
  bool IsA(const TypeInfo& other) const;

  bool HasFactory() const { return static_cast<bool>(factory_); }
  std::unique_ptr<Object> Create() const;  // null without a factory
  // Whether the Lua bridge offers the class to scripts as a global table (true unless its
  // registration says NotForScripts); scene files and calls by name reach it either way.
  bool OfferedToScripts() const { return offered_to_scripts_; }

  // Lookup walks the bases, nearest class first.
  std::vector<const MethodInfo*> FindMethods(std::string_view name) const;
  // By name and argument count (out parameters may be left off).
  const MethodInfo* FindMethod(std::string_view name, std::size_t argc) const;
  // By name and the arguments themselves: the overload they fit best (see SelectOverload).
  const MethodInfo* FindMethod(std::string_view name, std::span<const Value> args) const;
  const PropertyInfo* FindProperty(std::string_view name) const;
  const std::vector<MethodInfo>& OwnMethods() const { return methods_; }
  const std::vector<PropertyInfo>& OwnProperties() const { return properties_; }
  const std::vector<ConstructorInfo>& Constructors() const { return constructors_; }
  // Fields of this class and its bases, base fields first (the order scene files use).
  std::vector<const PropertyInfo*> AllFields() const;

  // Builder access (ClassBuilder).
  void SetBase(std::type_index base) { base_ = base; }
  void SetFactory(std::function<std::unique_ptr<Object>()> f) { factory_ = std::move(f); }
  void SetOfferedToScripts(bool offered) { offered_to_scripts_ = offered; }
  MethodInfo& AddMethod(MethodInfo m);
  PropertyInfo& AddProperty(PropertyInfo p);
  void AddConstructor(ConstructorInfo c) { constructors_.push_back(std::move(c)); }

 private:
  std::type_index cpp_;
  std::string full_name_;
  std::string name_;
  std::type_index base_ = typeid(void);
  mutable const TypeInfo* base_cache_ = nullptr;
  std::function<std::unique_ptr<Object>()> factory_;
  bool offered_to_scripts_ = true;
  std::vector<MethodInfo> methods_;
  std::vector<PropertyInfo> properties_;
  std::vector<ConstructorInfo> constructors_;
};

struct EnumInfo {
  std::string full_name;
  std::type_index cpp = typeid(void);
  std::vector<std::pair<std::string, std::int64_t>> values;
  bool offered_to_scripts = true;  // see TypeInfo::OfferedToScripts
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();

  TypeInfo& Register(std::type_index cpp, std::string full_name);
  EnumInfo& RegisterEnum(std::type_index cpp, std::string full_name);

  const TypeInfo* Find(std::type_index cpp) const;
  // By full name ("Vantor.LocalDb.LocalDbMgr"), or by bare name when that is unambiguous.
  const TypeInfo* Find(std::string_view name) const;
  template <class T>
  const TypeInfo* Of() const {
    return Find(std::type_index(typeid(T)));
  }
  const TypeInfo* OfObject(const Object& o) const { return Find(std::type_index(typeid(o))); }
  const EnumInfo* FindEnum(std::type_index cpp) const;

  std::vector<const TypeInfo*> AllTypes() const;
  std::vector<const EnumInfo*> AllEnums() const;

 private:
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> by_type_;
  std::unordered_map<std::string, TypeInfo*> by_full_name_;
  std::unordered_map<std::string, std::vector<TypeInfo*>> by_bare_name_;
  std::unordered_map<std::type_index, std::unique_ptr<EnumInfo>> enums_;
};

// The bare class name of a C++ type, from the registry when registered, else demangled.
std::string BareTypeName(std::type_index t);
std::string DemangledTypeName(std::type_index t);
template <class T>
std::string TypeName() {
  return BareTypeName(typeid(T));
}

// ---------------------------------------------------------------------------------------------
// Building invokers from C++ callables.

namespace detail {

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> {  // lambdas
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...) const> {};

template <class A>
constexpr bool kIsOut = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <class A>
TypeDesc ParamDesc() {
  TypeDesc d = ValueTraits<std::remove_cvref_t<A>>::Desc();
  d.out = kIsOut<A>;
  return d;
}

template <class R>
TypeDesc ResultDesc() {
  if constexpr (std::is_void_v<R>) {
    return {TypeDesc::Kind::Void, typeid(void)};
  } else {
    return ValueTraits<std::remove_cvref_t<R>>::Desc();
  }
}

template <class Tuple, std::size_t... I>
std::vector<TypeDesc> ParamDescs(std::index_sequence<I...>) {
  return {ParamDesc<std::tuple_element_t<I, Tuple>>()...};
}

template <class A>
std::remove_cvref_t<A> ArgFrom(std::span<Value> args, std::size_t i) {
  using D = std::remove_cvref_t<A>;
  if constexpr (kIsOut<A>) {
    // An out parameter left off, or given as a nil placeholder, starts from its default.
    if (i >= args.size() || args[i].IsNil()) return D{};
  }
  static const Value kNil;
  return ValueTraits<D>::From(i < args.size() ? args[i] : kNil);
}

void CheckArgCount(std::span<Value> args, std::size_t needed, std::size_t out_count);

// Calls `f(prefix..., converted args...)`, writes out parameters back, converts the result.
template <class R, class Tuple, class F, std::size_t... I>
Value CallWith(F&& f, std::span<Value> args, std::index_sequence<I...>) {
  auto converted = std::tuple<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>...>(
      ArgFrom<std::tuple_element_t<I, Tuple>>(args, I)...);
  auto write_back = [&] {
    (
        [&] {
          using A = std::tuple_element_t<I, Tuple>;
          if constexpr (kIsOut<A>) {
            if (I < args.size()) {
              args[I] = ValueTraits<std::remove_cvref_t<A>>::To(std::get<I>(converted));
            }
          }
        }(),
        ...);
  };
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(converted)...);
    write_back();
    return Value();
  } else {
    Value result = ValueTraits<std::remove_cvref_t<R>>::To(f(std::get<I>(converted)...));
    write_back();
    return result;
  }
}

template <class Tuple, std::size_t... I>
constexpr std::size_t CountOut(std::index_sequence<I...>) {
  return (0 + ... + (kIsOut<std::tuple_element_t<I, Tuple>> ? 1 : 0));
}

template <class T>
T& SelfAs(Object* self) {
  T* t = self ? dynamic_cast<T*>(self) : nullptr;
  if (!t) {
    throw ValueError(self ? "the method was called on an object of another class"
                          : "the method needs an object (call it with ':' on an instance)");
  }
  if (!self->IsAlive()) throw MissingReferenceError("the object has been destroyed");
  return *t;
}

// Plain calls (MethodInfo::plain).
template <class D>
constexpr bool kIsPlain = std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, std::string>;
template <class Args>
struct PlainParams : std::false_type {};
template <class... A>
struct PlainParams<std::tuple<A...>>
    : std::bool_constant<sizeof...(A) <= 8 && ((!kIsOut<A> && kIsPlain<std::remove_cvref_t<A>>) && ...)> {};
template <class R, class Args>
constexpr bool kPlainCall = PlainParams<Args>::value && (std::is_void_v<R> || kIsPlain<std::remove_cvref_t<R>>);

template <class D>
D PlainFrom(const PlainArg& a) {
  if constexpr (std::is_same_v<D, std::string>) {
    return std::string(a.text, a.size);
  } else if constexpr (std::is_same_v<D, bool>) {
    return a.i != 0;
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(a.d);
  } else {
    return static_cast<D>(a.i);
  }
}

template <class R>
void PlainTo(R&& r, PlainResult& out) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<D, std::string>) {
    out.kind = Value::Kind::String;
    out.take_string(out.context, r.data(), r.size());
  } else if constexpr (std::is_same_v<D, bool>) {
    out.kind = Value::Kind::Bool;
    out.b = r;
  } else if constexpr (std::is_floating_point_v<D>) {
    out.kind = Value::Kind::Float;
    out.d = static_cast<double>(r);
  } else {
    out.kind = Value::Kind::Int;
    out.i = static_cast<std::int64_t>(r);
  }
}

template <class R, class Args, class F, std::size_t... I>
void CallPlain(F&& f, const PlainArg* args, PlainResult& out, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(PlainFrom<std::remove_cvref_t<std::tuple_element_t<I, Args>>>(args[I])...);
  } else {
    PlainTo(f(PlainFrom<std::remove_cvref_t<std::tuple_element_t<I, Args>>>(args[I])...), out);
  }
}

// `self` as a T the caller has checked: a static cast where the class allows one.
template <class T>
T& CheckedSelf(Object* self) {
  if constexpr (requires { static_cast<T*>(self); }) {
    return *static_cast<T*>(self);
  } else {
    return *dynamic_cast<T*>(self);
  }
}

template <class T, class Tuple>
struct DropFirst;
template <class T, class First, class... Rest>
struct DropFirst<T, std::tuple<First, Rest...>> {
  using type = std::tuple<Rest...>;
};

}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(TypeInfo& info) : info_(info) {}

  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    info_.SetBase(typeid(B));
    return *this;
  }

  ClassBuilder& Factory() {
    static_assert(std::is_default_constructible_v<T>);
    info_.SetFactory([] { return std::unique_ptr<Object>(std::make_unique<T>()); });
    return *this;
  }

  // The class is for scenes and native code only: no global table of scripts names it.
  ClassBuilder& NotForScripts() {
    info_.SetOfferedToScripts(false);
    return *this;
  }

  // An instance method: a member function pointer, or a function or captureless lambda whose
  // first parameter is T& (for overloads and thin adapters).
  template <class F>
  ClassBuilder& Method(std::string name, F f) {
    MethodInfo m;
    m.name = std::move(name);
    if constexpr (std::is_member_function_pointer_v<F>) {
      BindMember(m, f);
    } else {
      using Tr = detail::FnTraits<std::decay_t<F>>;
      using Args = typename detail::DropFirst<T, typename Tr::Args>::type;
      using R = typename Tr::Result;
      constexpr std::size_t n = std::tuple_size_v<Args>;
      m.params = detail::ParamDescs<Args>(std::make_index_sequence<n>());
      m.result = detail::ResultDesc<R>();
      constexpr std::size_t outs = detail::CountOut<Args>(std::make_index_sequence<n>());
      m.invoke = [f](Object* self, std::span<Value> args) -> Value {
        detail::CheckArgCount(args, n, outs);
        T& obj = detail::SelfAs<T>(self);
        return detail::CallWith<R, Args>([&](auto&&... a) -> decltype(auto) { return f(obj, a...); },
                                         args, std::make_index_sequence<n>());
      };
      if constexpr (detail::kPlainCall<R, Args>) {
        m.plain = [f](Object* self, const PlainArg* args, PlainResult& out) {
          T& obj = detail::CheckedSelf<T>(self);
          detail::CallPlain<R, Args>([&](auto&&... a) -> decltype(auto) { return f(obj, a...); }, args, out,
                                     std::make_index_sequence<n>());
        };
      }
    }
    info_.AddMethod(std::move(m));
    return *this;
  }

  template <class F>
  ClassBuilder& StaticMethod(std::string name, F f) {
    using Tr = detail::FnTraits<std::decay_t<F>>;
    using Args = typename Tr::Args;
    using R = typename Tr::Result;
    constexpr std::size_t n = std::tuple_size_v<Args>;
    constexpr std::size_t outs = detail::CountOut<Args>(std::make_index_sequence<n>());
    MethodInfo m;
    m.name = std::move(name);
    m.is_static = true;
    m.params = detail::ParamDescs<Args>(std::make_index_sequence<n>());
    m.result = detail::ResultDesc<R>();
    m.invoke = [f](Object*, std::span<Value> args) -> Value {
      detail::CheckArgCount(args, n, outs);
      return detail::CallWith<R, Args>([&](auto&&... a) -> decltype(auto) { return f(a...); }, args,
                                       std::make_index_sequence<n>());
    };
    if constexpr (detail::kPlainCall<R, Args>) {
      m.plain = [f](Object*, const PlainArg* args, PlainResult& out) {
        detail::CallPlain<R, Args>([&](auto&&... a) -> decltype(auto) { return f(a...); }, args, out,
                                   std::make_index_sequence<n>());
      };
    }
    info_.AddMethod(std::move(m));
    return *this;
  }

  // A data member, read and written as a field (and by scene files). A member stored in place
  // (StoredInPlace: a persistent event) reads as the member object itself; writing it, and scene
  // files, give it its stored form.
  template <class M>
  ClassBuilder& Field(std::string name, M T::*member) {
    PropertyInfo p;
    p.name = std::move(name);
    p.is_field = true;
    p.type = ValueTraits<M>::Desc();
    if constexpr (StoredInPlace<M>) {
      p.get = [member](Object* self) { return Value::FromObject(&(detail::SelfAs<T>(self).*member)); };
      p.set = [member](Object* self, const Value& v) { ValueTraits<M>::Load(detail::SelfAs<T>(self).*member, v); };
      p.save = [member](Object* self) { return ValueTraits<M>::Save(detail::SelfAs<T>(self).*member); };
      p.load = p.set;
    } else {
      p.get = [member](Object* self) { return ValueTraits<M>::To(detail::SelfAs<T>(self).*member); };
      p.set = [member](Object* self, const Value& v) { detail::SelfAs<T>(self).*member = ValueTraits<M>::From(v); };
    }
    info_.AddProperty(std::move(p));
    return *this;
  }

  template <class M>
  ClassBuilder& StaticField(std::string name, M* variable) {
    PropertyInfo p;
    p.name = std::move(name);
    p.is_static = true;
    p.is_field = true;
    using V = std::remove_const_t<M>;  // a constant reads as its value and cannot be written
    p.type = ValueTraits<V>::Desc();
    p.get = [variable](Object*) { return ValueTraits<V>::To(*variable); };
    if constexpr (!std::is_const_v<M>) {
      p.set = [variable](Object*, const Value& v) { *variable = ValueTraits<V>::From(v); };
    }
    info_.AddProperty(std::move(p));
    return *this;
  }

  // A property with a getter (member function or function of T&) and an optional setter.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& Property(std::string name, G getter, S setter = nullptr) {
    PropertyInfo p;
    p.name = std::move(name);
    using R = std::remove_cvref_t<decltype(std::invoke(getter, std::declval<T&>()))>;
    p.type = ValueTraits<R>::Desc();
    p.get = [getter](Object* self) { return ValueTraits<R>::To(std::invoke(getter, detail::SelfAs<T>(self))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.set = [setter](Object* self, const Value& v) {
        std::invoke(setter, detail::SelfAs<T>(self), ValueTraits<R>::From(v));
      };
    }
    info_.AddProperty(std::move(p));
    return *this;
  }

  template <class G, class S = std::nullptr_t>
  ClassBuilder& StaticProperty(std::string name, G getter, S setter = nullptr) {
    PropertyInfo p;
    p.name = std::move(name);
    p.is_static = true;
    using R = std::remove_cvref_t<decltype(getter())>;
    p.type = ValueTraits<R>::Desc();
    p.get = [getter](Object*) { return ValueTraits<R>::To(getter()); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.set = [setter](Object*, const Value& v) { setter(ValueTraits<R>::From(v)); };
    }
    info_.AddProperty(std::move(p));
    return *this;
  }

  // A constructor offered to scripts: the new object is owned by the Value that carries it.
  template <class... A>
  ClassBuilder& Constructor() {
    using Args = std::tuple<A...>;
    constexpr std::size_t n = sizeof...(A);
    ConstructorInfo c;
    c.params = detail::ParamDescs<Args>(std::make_index_sequence<n>());
    c.invoke = [](std::span<Value> args) -> Value {
      detail::CheckArgCount(args, n, 0);
      return detail::CallWith<std::shared_ptr<T>, Args>(
          [](auto&&... a) { return std::make_shared<T>(a...); }, args, std::make_index_sequence<n>());
    };
    info_.AddConstructor(std::move(c));
    return *this;
  }

  // A constructor made by a function that gives a T* someone else owns (a game object lives in
  // its scene): the script gets a handle to the object, not ownership.
  template <class F>
  ClassBuilder& Constructor(F make) {
    using Tr = detail::FnTraits<std::decay_t<F>>;
    using Args = typename Tr::Args;
    static_assert(std::is_convertible_v<typename Tr::Result, T*>, "the function must give a T*");
    constexpr std::size_t n = std::tuple_size_v<Args>;
    ConstructorInfo c;
    c.params = detail::ParamDescs<Args>(std::make_index_sequence<n>());
    c.invoke = [make](std::span<Value> args) -> Value {
      detail::CheckArgCount(args, n, 0);
      return detail::CallWith<T*, Args>([&](auto&&... a) -> T* { return make(a...); }, args,
                                        std::make_index_sequence<n>());
    };
    info_.AddConstructor(std::move(c));
    return *this;
  }

  TypeInfo& Info() { return info_; }

 private:
  template <class C, class R, class... A>
  void BindMember(MethodInfo& m, R (C::*f)(A...)) {
    BindMemberImpl<R, std::tuple<A...>>(m, [f](T& obj, auto&&... a) -> decltype(auto) { return (obj.*f)(a...); });
  }
  template <class C, class R, class... A>
  void BindMember(MethodInfo& m, R (C::*f)(A...) const) {
    BindMemberImpl<R, std::tuple<A...>>(m, [f](T& obj, auto&&... a) -> decltype(auto) { return (obj.*f)(a...); });
  }
  template <class R, class Args, class Call>
  void BindMemberImpl(MethodInfo& m, Call call) {
    constexpr std::size_t n = std::tuple_size_v<Args>;
    constexpr std::size_t outs = detail::CountOut<Args>(std::make_index_sequence<n>());
    m.params = detail::ParamDescs<Args>(std::make_index_sequence<n>());
    m.result = detail::ResultDesc<R>();
    m.invoke = [call](Object* self, std::span<Value> args) -> Value {
      detail::CheckArgCount(args, n, outs);
      T& obj = detail::SelfAs<T>(self);
      return detail::CallWith<R, Args>([&](auto&&... a) -> decltype(auto) { return call(obj, a...); }, args,
                                       std::make_index_sequence<n>());
    };
    if constexpr (detail::kPlainCall<R, Args>) {
      m.plain = [call](Object* self, const PlainArg* args, PlainResult& out) {
        T& obj = detail::CheckedSelf<T>(self);
        detail::CallPlain<R, Args>([&](auto&&... a) -> decltype(auto) { return call(obj, a...); }, args, out,
                                   std::make_index_sequence<n>());
      };
    }
  }

  TypeInfo& info_;
};

template <class E>
class EnumBuilder {
 public:
  explicit EnumBuilder(EnumInfo& info) : info_(info) {}
  EnumBuilder& NotForScripts() {
    info_.offered_to_scripts = false;
    return *this;
  }
  EnumBuilder& Value(std::string name, E v) {
    info_.values.emplace_back(std::move(name), static_cast<std::int64_t>(v));
    return *this;
  }

 private:
  EnumInfo& info_;
};

template <class T>
ClassBuilder<T> RegisterClass(std::string full_name) {
  return ClassBuilder<T>(TypeRegistry::Get().Register(typeid(T), std::move(full_name)));
}
template <class E>
EnumBuilder<E> RegisterEnum(std::string full_name) {
  return EnumBuilder<E>(TypeRegistry::Get().RegisterEnum(typeid(E), std::move(full_name)));
}

// How well a value fits a parameter: below 0 not at all; otherwise 3 for the exact kind, less for
// a conversion (an integer for a float, a whole float for an integer, a string for bytes, a nil
// for an optional parameter).
int ArgumentFit(const TypeDesc& param, const Value& arg);

// Chooses among overloads of one name (nearest class first, then registration order): every
// argument must fit its parameter and every parameter left off must be an out parameter. Fewer
// left-off parameters win, then the better total fit, then the earlier candidate. None when no
// candidate fits.
const MethodInfo* SelectOverload(std::span<const MethodInfo* const> candidates, std::span<const Value> args);

// Calls a method by name on an object, choosing the overload by the arguments' count and kinds.
// Out parameters are written back into `args`. Throws ValueError when no overload fits.
Value CallMethod(Object& self, std::string_view name, std::span<Value> args);

// A registered class crosses the registry as its full name: a parameter of type
// `const TypeInfo*` accepts the name (full or unambiguous bare) and gives none for nil. The script
// bridge turns a class table into that name, so scripts pass classes as types.
template <>
struct ValueTraits<const TypeInfo*> {
  static Value To(const TypeInfo* t) { return t ? Value(t->FullName()) : Value(); }
  static const TypeInfo* From(const Value& v) {
    if (v.IsNil()) return nullptr;
    const TypeInfo* t = TypeRegistry::Get().Find(std::string_view(v.AsString()));
    if (!t) throw ValueError("'" + v.AsString() + "' is not a registered class");
    return t;
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::String, typeid(const TypeInfo*), false, true}; }
};

}  // namespace engine

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)

// Registers class T under `full_name`; the braces that follow fill in its members through `c`.
#define ENGINE_REGISTER_CLASS(T, full_name)                                                  \
  static void ENGINE_CONCAT(engine_bind_, __LINE__)(::engine::ClassBuilder<T> & c);          \
  static const bool ENGINE_CONCAT(engine_registered_, __LINE__) = [] {                       \
    auto c = ::engine::RegisterClass<T>(full_name);                                          \
    ENGINE_CONCAT(engine_bind_, __LINE__)(c);                                                \
    return true;                                                                             \
  }();                                                                                       \
  static void ENGINE_CONCAT(engine_bind_, __LINE__)([[maybe_unused]] ::engine::ClassBuilder<T> & c)

#define ENGINE_REGISTER_ENUM(E, full_name)                                                   \
  static void ENGINE_CONCAT(engine_bind_enum_, __LINE__)(::engine::EnumBuilder<E> & e);      \
  static const bool ENGINE_CONCAT(engine_registered_enum_, __LINE__) = [] {                  \
    auto e = ::engine::RegisterEnum<E>(full_name);                                           \
    ENGINE_CONCAT(engine_bind_enum_, __LINE__)(e);                                           \
    return true;                                                                             \
  }();                                                                                       \
  static void ENGINE_CONCAT(engine_bind_enum_, __LINE__)([[maybe_unused]] ::engine::EnumBuilder<E> & e)
