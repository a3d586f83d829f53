#pragma once
// JSON text mapped onto records by field name, through the type registry (record.h).
//
//   std::string error;
//   auto profiles = engine::JsonToRecord<AvatarProfiles>(text, &error);
//   if (!profiles) Log::Error("Cannot read the profiles: " + error + ".");
//
// Each member of the JSON object sets the registered field of that name; nested objects become
// nested records (of the field's class), arrays become lists, numbers, strings and booleans go to
// fields of those kinds, an enum field takes its value's name or number, and null leaves a
// record or list field empty. Members the record has no field for, and members of the wrong kind,
// are skipped and described in `issues` (when given). Fields the text leaves out keep the values
// the class gives them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/record.h"

namespace engine {

struct JsonRecordOptions {
  // Also match a member to a field whose name differs only in ASCII case (for data written
  // with other naming conventions); an exact match always wins.
  bool ignore_case = false;
};

// Parses `json` into a Value (objects become records, arrays lists). None, with the reason in
// `error`, when the text is not JSON.
std::optional<Value> ParseJsonValue(std::string_view json, std::string* error = nullptr);

// A new record of `type` made from `json` (a JSON object). None, with the reason in `error`,
// when the text is not a JSON object or the class has no factory.
std::shared_ptr<Object> JsonToRecord(std::string_view json, const TypeInfo& type, std::string* error = nullptr,
                                     std::vector<std::string>* issues = nullptr, JsonRecordOptions options = {});

template <class T>
std::shared_ptr<T> JsonToRecord(std::string_view json, std::string* error = nullptr,
                                std::vector<std::string>* issues = nullptr, JsonRecordOptions options = {}) {
  const TypeInfo* type = TypeRegistry::Get().Of<T>();
  if (!type) {
    if (error) *error = "the record class " + DemangledTypeName(typeid(T)) + " is not registered";
    return nullptr;
  }
  return std::dynamic_pointer_cast<T>(JsonToRecord(json, *type, error, issues, options));
}

// Writes `json` over the fields of an existing record (or any object with registered fields).
// False, with the reason in `error`, when the text is not a JSON object.
bool JsonOntoRecord(std::string_view json, Object& target, std::string* error = nullptr,
                    std::vector<std::string>* issues = nullptr, JsonRecordOptions options = {});

// The registered fields of a record as JSON text: nested records as objects, lists as arrays,
// other objects as null. `indent` < 0 writes one line.
std::string RecordToJson(Object& record, int indent = -1);

}  // namespace engine
