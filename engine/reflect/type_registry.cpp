/*
 * Keeps the registered classes and enums, looks members up along the chain of bases, and picks the
 * overload that suits a set of arguments. A call by name goes from the object's dynamic type to
 * FindMethods, then through SelectOverload, which scores arguments with ArgumentFit, to the stored
 * invoker. Lookups hand out pointers into each class's member vectors, so a class must have all
 * its members added before such pointers are kept.
 */
#include "engine/reflect/type_registry.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>

namespace engine {

bool MethodInfo::HasOutParams() const {
  for (const auto& p : params) {
    if (p.out) return true;
  }
  return false;
}

namespace detail {
// With 3 parameters needed and 1 of them out, 2 or 3 arguments pass and 1 or 4 throw. Only the
// count is checked here, not which parameters were left off.
void CheckArgCount(std::span<Value> args, std::size_t needed, std::size_t out_count) {
  // Out parameters may be left off by the caller; they come back as results.
  if (args.size() > needed || args.size() + out_count < needed) {
    throw ValueError("wrong number of arguments: " + std::to_string(needed) + " expected, " +
                     std::to_string(args.size()) + " given");
  }
}
}  // namespace detail

TypeInfo::TypeInfo(std::type_index cpp, std::string full_name) : cpp_(cpp), full_name_(std::move(full_name)) {
  auto dot = full_name_.rfind('.');
  name_ = dot == std::string::npos ? full_name_ : full_name_.substr(dot + 1);
}

// The base is kept as a type index and looked up on first use, because static initialisers in
// different source files run in no fixed order and a derived class may register first. A failed
// lookup is not cached, so a base registered later is still found. typeid(void) means no base was
// set.
const TypeInfo* TypeInfo::Base() const {
  if (!base_cache_ && base_ != std::type_index(typeid(void))) {
    base_cache_ = TypeRegistry::Get().Find(base_);
  }
  return base_cache_;
}

// Comparing addresses is enough because the registry keeps one TypeInfo per C++ type. A class
// counts as itself, and an unregistered base ends the walk.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->Base()) {
    if (t == &other) return true;
  }
  return false;
}

std::unique_ptr<Object> TypeInfo::Create() const { return factory_ ? factory_() : nullptr; }

// Base overloads are listed after those of nearer classes rather than hidden by them.
std::vector<const MethodInfo*> TypeInfo::FindMethods(std::string_view name) const {
  std::vector<const MethodInfo*> out;
  for (const TypeInfo* t = this; t; t = t->Base()) {
    for (const auto& m : t->methods_) {
      if (m.name == name) out.push_back(&m);
    }
  }
  return out;
}

// An exact parameter count wins even when it sits in a base and a nearer class has a loose match.
// For argc 2, a method with 3 parameters, one of them out, is only remembered as loose while the
// walk goes on looking for one with exactly 2.
const MethodInfo* TypeInfo::FindMethod(std::string_view name, std::size_t argc) const {
  const MethodInfo* loose = nullptr;
  for (const TypeInfo* t = this; t; t = t->Base()) {
    for (const auto& m : t->methods_) {
      if (m.name != name) continue;
      if (m.params.size() == argc) return &m;
      if (!loose) {
        std::size_t outs = 0;
        for (const auto& p : m.params) outs += p.out ? 1 : 0;
        if (argc <= m.params.size() && argc + outs >= m.params.size()) loose = &m;
      }
    }
  }
  return loose;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name, std::span<const Value> args) const {
  std::vector<const MethodInfo*> candidates = FindMethods(name);
  return SelectOverload(candidates, args);
}

// The nearest class wins, so a property hides one of the same name in a base.
const PropertyInfo* TypeInfo::FindProperty(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->Base()) {
    for (const auto& p : t->properties_) {
      if (p.name == name) return &p;
    }
  }
  return nullptr;
}

std::vector<const PropertyInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->Base()) chain.push_back(t);
  std::vector<const PropertyInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& p : (*it)->properties_) {
      if (p.is_field && !p.is_static) out.push_back(&p);
    }
  }
  return out;
}

MethodInfo& TypeInfo::AddMethod(MethodInfo m) {
  m.owner = this;
  methods_.push_back(std::move(m));
  return methods_.back();
}

PropertyInfo& TypeInfo::AddProperty(PropertyInfo p) {
  p.owner = this;
  properties_.push_back(std::move(p));
  return properties_.back();
}

// Built on the first call, so registrations that run during static initialisation can use it from
// any source file.
TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry registry;
  return registry;
}

TypeInfo& TypeRegistry::Register(std::type_index cpp, std::string full_name) {
  auto it = by_type_.find(cpp);
  // The name given the second time is ignored.
  if (it != by_type_.end()) return *it->second;  // a second registration adds to the first
  auto info = std::make_unique<TypeInfo>(cpp, std::move(full_name));
  TypeInfo* raw = info.get();
  by_type_.emplace(cpp, std::move(info));
  // The name maps hold plain pointers to the entry that by_type_ owns. It lives on the heap, so
  // growing the maps does not move it.
  by_full_name_[raw->FullName()] = raw;
  by_bare_name_[raw->Name()].push_back(raw);
  return *raw;
}

EnumInfo& TypeRegistry::RegisterEnum(std::type_index cpp, std::string full_name) {
  auto& slot = enums_[cpp];
  if (!slot) {
    slot = std::make_unique<EnumInfo>();
    slot->full_name = std::move(full_name);
    slot->cpp = cpp;
  }
  return *slot;
}

const TypeInfo* TypeRegistry::Find(std::type_index cpp) const {
  auto it = by_type_.find(cpp);
  return it == by_type_.end() ? nullptr : it->second.get();
}

// The full name is tried first. With "a.Foo" and "b.Foo" registered, "Foo" finds none, but a class
// registered as plain "Foo" is found even then.
const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = by_full_name_.find(std::string(name));
  if (it != by_full_name_.end()) return it->second;
  auto bare = by_bare_name_.find(std::string(name));
  if (bare != by_bare_name_.end() && bare->second.size() == 1) return bare->second.front();
  return nullptr;
}

const EnumInfo* TypeRegistry::FindEnum(std::type_index cpp) const {
  auto it = enums_.find(cpp);
  return it == enums_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> TypeRegistry::AllTypes() const {
  std::vector<const TypeInfo*> out;
  for (const auto& [_, t] : by_type_) out.push_back(t.get());
  return out;
}

std::vector<const EnumInfo*> TypeRegistry::AllEnums() const {
  std::vector<const EnumInfo*> out;
  for (const auto& [_, e] : enums_) out.push_back(e.get());
  return out;
}

std::string DemangledTypeName(std::type_index t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : t.name();
  // __cxa_demangle allocates its result with malloc, so it is released with free, which also
  // accepts null.
  std::free(d);
  return out;
}

std::string BareTypeName(std::type_index t) {
  if (const TypeInfo* info = TypeRegistry::Get().Find(t)) return info->Name();
  std::string full = DemangledTypeName(t);
  // Drop template arguments and namespaces: "a::b::Foo<int>" -> "Foo".
  auto lt = full.find('<');
  // Cut before looking for "::", or "Foo<a::Bar>" would give "Bar>".
  if (lt != std::string::npos) full.resize(lt);
  auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

int ArgumentFit(const TypeDesc& param, const Value& arg) {
  using K = TypeDesc::Kind;
  using V = Value::Kind;
  // Out and Any parameters are settled before the nil check below, so they accept nil.
  if (param.out) return 1;  // written over; its value is only a placeholder
  if (param.kind == K::Any) return 2;
  V kind = arg.GetKind();
  if (kind == V::Object && !arg.AsObject()) kind = V::Nil;  // a destroyed object reads as none
  if (kind == V::Nil) return param.optional ? 1 : -1;
  // The upper bound is excluded because 2^63 itself does not fit a signed 64-bit integer. 4.0
  // passes, while 4.5, NaN and the infinities do not.
  auto whole = [&] {
    double d = arg.AsDouble();
    return std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18;
  };
  switch (param.kind) {
    case K::Void: return -1;
    case K::Any: return 2;
    case K::Bool: return kind == V::Bool ? 3 : -1;
    case K::Int:
    case K::Enum:
      if (kind == V::Int) return 3;
      return kind == V::Float && whole() ? 1 : -1;
    case K::Float:
      if (kind == V::Float) return 3;
      return kind == V::Int ? 2 : -1;
    case K::String: return kind == V::String ? 3 : -1;
    case K::Bytes:
      if (kind == V::Bytes) return 3;
      return kind == V::String ? 2 : -1;
    case K::Object: {
      if (kind != V::Object) return -1;
      if (param.cpp == std::type_index(typeid(Object))) return 3;
      const TypeInfo* wanted = TypeRegistry::Get().Find(param.cpp);
      const TypeInfo* given = arg.AsObject()->GetTypeInfo();
      if (!wanted || !given) return 1;  // unknown to the registry: the conversion decides
      return given->IsA(*wanted) ? 3 : -1;
    }
    case K::List:
      if (kind == V::List) return 3;
      return kind == V::Record ? 1 : -1;  // vectors and colours are also read from records
    case K::Record: return kind == V::Record ? 3 : -1;
    case K::Function: return kind == V::Function ? 3 : -1;
  }
  return -1;
}

// Arguments are scored one by one and the scores added up. For an integer argument, an Int
// parameter scores 3 and a Float one 2, so the Int overload is chosen; for 2.5 the Int one is
// refused.
const MethodInfo* SelectOverload(std::span<const MethodInfo* const> candidates, std::span<const Value> args) {
  const MethodInfo* best = nullptr;
  std::size_t best_left_off = 0;
  int best_fit = 0;
  for (const MethodInfo* m : candidates) {
    if (args.size() > m->params.size()) continue;
    bool fits = true;
    int fit = 0;
    for (std::size_t i = 0; i < m->params.size() && fits; ++i) {
      if (i >= args.size()) {
        fits = m->params[i].out;
        continue;
      }
      int f = ArgumentFit(m->params[i], args[i]);
      if (f < 0) fits = false;
      fit += f;
    }
    if (!fits) continue;
    std::size_t left_off = m->params.size() - args.size();
    // Totals are compared only between candidates with equally many parameters. Given 1.0, an
    // overload taking one Int (fit 1) beats one taking a Float and an out parameter (fit 3),
    // because it leaves nothing off. The strict comparisons keep the earlier candidate on a tie,
    // so a derived class's method wins over its base's.
    if (!best || left_off < best_left_off || (left_off == best_left_off && fit > best_fit)) {
      best = m;
      best_left_off = left_off;
      best_fit = fit;
    }
  }
  return best;
}

// An unregistered class, an unknown name and arguments that fit no overload each throw ValueError
// with their own message. The invoker then checks the count again and converts the arguments.
Value CallMethod(Object& self, std::string_view name, std::span<Value> args) {
  const TypeInfo* type = self.GetTypeInfo();
  if (!type) throw ValueError("class " + DemangledTypeName(typeid(self)) + " is not registered");
  std::vector<const MethodInfo*> candidates = type->FindMethods(name);
  if (candidates.empty()) throw ValueError("no method " + type->Name() + "." + std::string(name));
  const MethodInfo* m = SelectOverload(candidates, args);
  if (!m) {
    std::string given;
    for (const Value& a : args) given += (given.empty() ? "" : ", ") + std::string(Value::KindName(a.GetKind()));
    throw ValueError("no overload of " + type->Name() + "." + std::string(name) + " takes (" + given + ")");
  }
  return m->invoke(&self, args);
}

// Looks up the exact dynamic type, so an object of an unregistered class gives none even when its
// base is registered.
const TypeInfo* Object::GetTypeInfo() const { return TypeRegistry::Get().OfObject(*this); }

}  // namespace engine
