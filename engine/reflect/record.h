#pragma once
// Plain records: small serialisable classes whose registered fields scene and prefab files, JSON
// text (record_json.h) and scripts fill by field name.
//
//   class AvatarProfile : public engine::Record {
//    public:
//     int avatarIndex = 0;
//     std::string avatarName;
//   };
//   ENGINE_REGISTER_CLASS(AvatarProfile, "tresk.AvatarProfile") {
//     c.Base<engine::Record>().Factory().Constructor<>();
//     c.Field("avatarIndex", &AvatarProfile::avatarIndex);
//     c.Field("avatarName", &AvatarProfile::avatarName);
//   }
//
// A component (or another record) holds a record as `std::shared_ptr<AvatarProfile>` and a list
// of them as `std::vector<std::shared_ptr<AvatarProfile>>`, registered with c.Field. A record is
// shared by reference: two fields may hold the same one (a scene file says so with a "records"
// entry and {"ref": id}, see docs/formats.md). A field left out stays as the class made it (none
// unless its constructor made one). Instantiate copies records deeply, keeping what was shared
// shared within the copy.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/object.h"
#include "engine/reflect/type_registry.h"
#include "engine/reflect/value.h"

namespace engine {

class Record : public Object {};

// Collects the problems met while records are filled (unknown fields, values of the wrong
// kind): each is skipped and described ("AvatarProfile.avatarIndex: integer expected, got
// string"). Without a collector in scope on the thread, the first problem throws ValueError, so a
// script that writes a wrong table gets an error.
class RecordIssues {
 public:
  RecordIssues();
  ~RecordIssues();
  RecordIssues(const RecordIssues&) = delete;
  RecordIssues& operator=(const RecordIssues&) = delete;

  const std::vector<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

  // The collector in scope on this thread, or none.
  static RecordIssues* Current();
  // Reports a problem to the collector in scope, or throws ValueError without one.
  static void Report(std::string line);

 private:
  std::vector<std::string> lines_;
  RecordIssues* previous_;
};

// Sets the registered fields of `target` (of class `type`) from a Value::Record, by field name:
// an exact match first, else (with `ignore_case`) a match that ignores ASCII case. Values are
// conformed to the field's type (ConformValue). Problems go to RecordIssues.
void FillRecord(Object& target, const TypeInfo& type, const Value& fields, bool ignore_case = false);

// A new record of `type` (which needs a factory) filled from `fields`; none, with an issue, when
// the class has no factory.
std::shared_ptr<Object> MakeRecord(const TypeInfo& type, const Value& fields, bool ignore_case = false);

// Brings a value read from a file to the shape a field of type `want` takes: an enum's value
// name becomes its number, list elements are conformed to the element type. Everything else is
// given back as it is (the field's own conversion decides).
Value ConformValue(const TypeDesc& want, const Value& v);

// The registered class behind a TypeDesc of an object kind when that class is a record, or none.
const TypeInfo* RecordClassOf(const TypeDesc& want);

// The fields of a record as a Value::Record (each field's stored form), in registration order.
Value RecordToValue(Object& record);

}  // namespace engine
