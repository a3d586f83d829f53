/*
 * Converts between Values and registered Record objects by walking the properties of their type.
 * MakeRecord creates an object and FillRecord stores each named value after ConformValue has
 * adapted it to the declared type; RecordToValue goes the other way. Problems go to the innermost
 * RecordIssues on the current thread, or are thrown as ValueError when there is none. The case
 * rule for nested records also travels in thread-local state.
 */
#include "engine/reflect/record.h"

#include <cctype>

namespace engine {

namespace {
thread_local RecordIssues* g_current = nullptr;
// A depth rather than a flag, so leaving an inner fill does not switch off the rule of an outer
// one.
thread_local int g_ignore_case_depth = 0;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// An exact match anywhere wins over a looser one: with fields "Speed" and "speed", the name
// "speed" finds the second even when case is ignored.
const PropertyInfo* FindField(const TypeInfo& type, std::string_view name, bool ignore_case) {
  const std::vector<const PropertyInfo*> fields = type.AllFields();
  for (const PropertyInfo* f : fields) {
    if (f->name == name) return f;
  }
  if (ignore_case) {
    for (const PropertyInfo* f : fields) {
      if (SameIgnoringCase(f->name, name)) return f;
    }
  }
  return nullptr;
}
}  // namespace

// Collectors form a stack through previous_, so they must be destroyed in reverse order on the
// thread that made them.
RecordIssues::RecordIssues() : previous_(g_current) { g_current = this; }
RecordIssues::~RecordIssues() { g_current = previous_; }
RecordIssues* RecordIssues::Current() { return g_current; }

// Code after a call to this runs only when a collector exists, so callers must handle both
// returning and throwing.
void RecordIssues::Report(std::string line) {
  if (!g_current) throw ValueError(line);
  g_current->lines_.push_back(std::move(line));
}

const TypeInfo* RecordClassOf(const TypeDesc& want) {
  if (want.kind != TypeDesc::Kind::Object) return nullptr;
  const TypeInfo* type = TypeRegistry::Get().Find(want.cpp);
  const TypeInfo* record = TypeRegistry::Get().Of<Record>();
  return type && record && type->IsA(*record) ? type : nullptr;
}

// Enum names become their values, also inside lists: with Red = 0 and Blue = 1, ["Red", "Blue"]
// becomes [0, 1]. One unknown name throws and so rejects the whole list. Other values pass through
// unchanged.
Value ConformValue(const TypeDesc& want, const Value& v) {
  if (want.kind == TypeDesc::Kind::Enum && v.GetKind() == Value::Kind::String) {
    if (const EnumInfo* e = TypeRegistry::Get().FindEnum(want.cpp)) {
      for (const auto& [name, value] : e->values) {
        if (name == v.AsString()) return Value(value);
      }
      throw ValueError("'" + v.AsString() + "' is not a value of " + e->full_name);
    }
  }
  if (want.kind == TypeDesc::Kind::List && want.element && v.GetKind() == Value::Kind::List) {
    Value::List out;
    out.reserve(v.AsList().size());
    for (const Value& e : v.AsList()) out.push_back(ConformValue(*want.element, e));
    return Value(std::move(out));
  }
  return v;
}

// Fields that the input does not name keep their current values.
void FillRecord(Object& target, const TypeInfo& type, const Value& fields, bool ignore_case) {
  if (fields.GetKind() != Value::Kind::Record) {
    RecordIssues::Report(type.Name() + ": a record is written as an object of fields, not a " +
                         Value::KindName(fields.GetKind()));
    return;
  }
  // Nested records made through the value conversion keep the caller's case rule.
  struct CaseScope {
    bool on;
    explicit CaseScope(bool o) : on(o) { g_ignore_case_depth += on ? 1 : 0; }
    // The destructor restores the depth even when Report throws out of the loop.
    ~CaseScope() { g_ignore_case_depth -= on ? 1 : 0; }
  } scope(ignore_case);
  for (const auto& [name, value] : fields.AsRecord()) {
    const PropertyInfo* field = FindField(type, name, ignore_case);
    if (!field || !field->CanStore()) {
      RecordIssues::Report(type.Name() + " has no field '" + name + "'; the value is skipped");
      continue;
    }
    // With a collector, a bad value costs only its own field. Without one, Report throws from the
    // handler and ends the fill, while fields stored earlier stay changed.
    try {
      field->Restore(&target, ConformValue(field->type, value));
    } catch (const ValueError& e) {
      RecordIssues::Report(type.Name() + "." + field->name + ": " + e.what());
    }
  }
}

// Null is returned only when a collector took the report; otherwise the missing factory throws.
std::shared_ptr<Object> MakeRecord(const TypeInfo& type, const Value& fields, bool ignore_case) {
  std::shared_ptr<Object> made = type.Create();
  if (!made) {
    RecordIssues::Report(type.Name() + " cannot be made: its class is registered without a factory");
    return nullptr;
  }
  FillRecord(*made, type, fields, ignore_case);
  return made;
}

// An unregistered class gives an empty record, and properties with neither a getter nor a save
// function are left out.
Value RecordToValue(Object& record) {
  Value::Record out;
  const TypeInfo* type = record.GetTypeInfo();
  if (!type) return Value(std::move(out));
  for (const PropertyInfo* f : type->AllFields()) {
    if (f->get || f->save) out.emplace_back(f->name, f->Stored(&record));
  }
  return Value(std::move(out));
}

// Has no parameter for the case rule, so it reads the one set by the enclosing FillRecord.
std::shared_ptr<Object> detail::RecordFromValue(std::type_index cpp, const Value& fields) {
  const TypeInfo* type = TypeRegistry::Get().Find(cpp);
  if (!type) throw ValueError("the record class " + DemangledTypeName(cpp) + " is not registered");
  return MakeRecord(*type, fields, g_ignore_case_depth > 0);
}

// The base class needs its own entry because RecordClassOf looks it up and returns null without
// it.
ENGINE_REGISTER_CLASS(Record, "Record") {}

}  // namespace engine
