/*
 * Reads a dynamic value back as a concrete C++ type and renders it as text for debugging. The
 * accessors probe the variant and, when the held alternative does not fit, end in Mismatch, which
 * throws a ValueError naming the wanted and the actual kind. Accessors returning references hand
 * out storage the value itself holds, so callers must not rely on them once that value is
 * reassigned or destroyed.
 */
#include "engine/reflect/value.h"

#include <sstream>

namespace engine {

const char* Value::KindName(Kind k) {
  switch (k) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "integer";
    case Kind::Float: return "number";
    case Kind::String: return "string";
    case Kind::Bytes: return "bytes";
    case Kind::Object: return "object";
    case Kind::List: return "list";
    case Kind::Record: return "record";
    case Kind::Function: return "function";
  }
  return "?";
}

// Declared noreturn, which is why the accessors can end with this call and no return statement.
void Value::Mismatch(const char* wanted) const {
  throw ValueError(std::string(wanted) + " expected, got " + KindName(GetKind()));
}

bool Value::AsBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  Mismatch("boolean");
}

std::int64_t Value::AsInt() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) {
    double f = std::floor(*d);
    // NaN fails the equality and infinities fail the range test. The upper bound is exclusive
    // because the literal rounds to 2^63, one past the largest int64, and casting that would be
    // undefined. So 3.0 gives 3, while 3.5 throws.
    if (f == *d && f >= -9.2233720368547758e18 && f < 9.2233720368547758e18) return static_cast<std::int64_t>(f);
    throw ValueError("number has no integer representation");
  }
  Mismatch("integer");
}

double Value::AsDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  Mismatch("number");
}

const std::string& Value::AsString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  Mismatch("string");
}

Bytes Value::ToBytes() const {
  if (auto* b = std::get_if<std::shared_ptr<Bytes>>(&v_)) return **b;
  if (auto* s = std::get_if<std::string>(&v_)) return Bytes(s->begin(), s->end());
  Mismatch("bytes");
}

const ObjectValue& Value::AsObjectValue() const {
  if (auto* o = std::get_if<ObjectValue>(&v_)) return *o;
  Mismatch("object");
}

Object* Value::AsObject() const {
  // Nil yields null instead of throwing; other non-object kinds still throw through AsObjectValue.
  if (IsNil()) return nullptr;
  return AsObjectValue().ref.Get();
}

const Value::List& Value::AsList() const {
  if (auto* l = std::get_if<std::shared_ptr<List>>(&v_)) return **l;
  Mismatch("list");
}

const Value::Record& Value::AsRecord() const {
  if (auto* r = std::get_if<std::shared_ptr<Record>>(&v_)) return **r;
  Mismatch("record");
}

// Never throws on a non-record; it returns null, just as for an absent key. The scan is linear,
// and with duplicate keys the first entry wins.
const Value* Value::Find(std::string_view key) const {
  auto* r = std::get_if<std::shared_ptr<Record>>(&v_);
  if (!r) return nullptr;
  for (const auto& [k, v] : **r) {
    if (k == key) return &v;
  }
  return nullptr;
}

const std::shared_ptr<DynamicFunction>& Value::AsFunction() const {
  if (auto* f = std::get_if<std::shared_ptr<DynamicFunction>>(&v_)) return *f;
  Mismatch("function");
}

std::string Value::ToDebugString() const {
  std::ostringstream out;
  switch (GetKind()) {
    case Kind::Nil: out << "nil"; break;
    case Kind::Bool: out << (AsBool() ? "true" : "false"); break;
    case Kind::Int: out << AsInt(); break;
    // Default stream formatting keeps six significant digits, so 2.0 prints as 2, just like an
    // Int.
    case Kind::Float: out << AsDouble(); break;
    case Kind::String: out << '"' << AsString() << '"'; break;
    case Kind::Bytes: out << "<" << ToBytes().size() << " bytes>"; break;
    case Kind::Object: {
      Object* o = AsObject();
      // Nil has its own case above, so null here can only mean the object is gone.
      out << (o ? "<object " + o->Name() + ">" : std::string("<destroyed object>"));
      break;
    }
    case Kind::List: {
      out << '[';
      bool first = true;
      for (const auto& e : AsList()) {
        out << (first ? "" : ", ") << e.ToDebugString();
        first = false;
      }
      out << ']';
      break;
    }
    case Kind::Record: {
      out << '{';
      bool first = true;
      for (const auto& [k, e] : AsRecord()) {
        out << (first ? "" : ", ") << k << ": " << e.ToDebugString();
        first = false;
      }
      out << '}';
      break;
    }
    case Kind::Function: out << "<function>"; break;
  }
  return out.str();
}

}  // namespace engine
