/*
 * Turns JSON text into Values and record fields, and records back into text. Reading parses the
 * whole text and converts it with FromJson before FillRecord touches the target, so text that
 * cannot be read leaves the target unchanged. Writing goes from RecordToValue through ToJson to
 * dump. Failures come back as an error string with a false or empty result.
 */
#include "engine/reflect/record_json.h"

#include <nlohmann/json.hpp>

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 128;  // deeper text is refused: the readers recurse

struct TooDeep {};

// Depth is 0 for the outermost value and grows by one for each array or object around it, so a
// value at depth 128 is still read and one at 129 throws TooDeep, which ParseJsonValue catches.
Value FromJson(const Json& j, int depth = 0) {
  if (depth > kMaxDepth) throw TooDeep{};
  switch (j.type()) {
    case Json::value_t::boolean: return Value(j.get<bool>());
    case Json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: return Value(static_cast<std::int64_t>(j.get<std::uint64_t>()));
    case Json::value_t::number_float: return Value(j.get<double>());
    case Json::value_t::string: return Value(j.get<std::string>());
    case Json::value_t::array: {
      Value::List list;
      list.reserve(j.size());
      for (const auto& e : j) list.push_back(FromJson(e, depth + 1));
      return Value(std::move(list));
    }
    case Json::value_t::object: {
      Value::Record record;
      for (const auto& [k, e] : j.items()) record.emplace_back(k, FromJson(e, depth + 1));
      return Value(std::move(record));
    }
    default: return Value();
  }
}

Json ToJson(const Value& v, int depth) {
  switch (v.GetKind()) {
    case Value::Kind::Bool: return v.AsBool();
    case Value::Kind::Int: return v.AsInt();
    case Value::Kind::Float: return v.AsDouble();
    case Value::Kind::String: return v.AsString();
    case Value::Kind::List: {
      Json out = Json::array();
      for (const Value& e : v.AsList()) out.push_back(ToJson(e, depth));
      return out;
    }
    case Value::Kind::Record: {
      Json out = Json::object();
      for (const auto& [k, e] : v.AsRecord()) out[k] = ToJson(e, depth);
      return out;
    }
    case Value::Kind::Object: {
      // A record nested in a record is written out; a record that holds itself is cut off.
      auto* record = dynamic_cast<Record*>(v.AsObject());
      // Null and objects that are not records end here too. Only this case raises depth, so a
      // record that holds itself is written with 65 nested copies below the outermost one, then
      // null.
      if (!record || depth > 64) return nullptr;
      return ToJson(RecordToValue(*record), depth + 1);
    }
    default: return nullptr;
  }
}

}  // namespace

std::optional<Value> ParseJsonValue(std::string_view json, std::string* error) {
  // The false turns parser exceptions off, so bad text gives a discarded value to test for.
  Json j = Json::parse(json, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "the text is not valid JSON";
    return std::nullopt;
  }
  try {
    return FromJson(j);
  } catch (const TooDeep&) {
    if (error) *error = "the text is nested more than " + std::to_string(kMaxDepth) + " levels deep";
    return std::nullopt;
  }
}

bool JsonOntoRecord(std::string_view json, Object& target, std::string* error, std::vector<std::string>* issues,
                    JsonRecordOptions options) {
  const TypeInfo* type = target.GetTypeInfo();
  if (!type) {
    if (error) *error = "the class " + DemangledTypeName(typeid(target)) + " is not registered";
    return false;
  }
  auto value = ParseJsonValue(json, error);
  if (!value) return false;
  if (value->GetKind() != Value::Kind::Record) {
    if (error) *error = "the text is not a JSON object";
    return false;
  }
  // The collector must be in scope before FillRecord runs, since without one the first problem
  // would throw ValueError. Skipped members still count as success.
  RecordIssues collected;
  FillRecord(target, *type, *value, options.ignore_case);
  if (issues) issues->insert(issues->end(), collected.Lines().begin(), collected.Lines().end());
  return true;
}

std::shared_ptr<Object> JsonToRecord(std::string_view json, const TypeInfo& type, std::string* error,
                                     std::vector<std::string>* issues, JsonRecordOptions options) {
  // Checked first because Create gives null without a factory, and made is dereferenced below.
  if (!type.HasFactory()) {
    if (error) *error = type.Name() + " is registered without a factory, so it cannot be made";
    return nullptr;
  }
  std::shared_ptr<Object> made = type.Create();
  if (!JsonOntoRecord(json, *made, error, issues, options)) return nullptr;
  return made;
}

std::string RecordToJson(Object& record, int indent) { return ToJson(RecordToValue(record), 0).dump(indent); }

}  // namespace engine
