/*
 * Checks how JSON text is turned into registered record objects and back, and how a record field
 * accepts a table or an object set from code. Registered field names are the JSON keys, and nested
 * records and lists are filled by the same rules. Problems come back in two ways: text that cannot
 * be read as an object gives no record and an error, while a single field that does not fit is
 * skipped and listed as an issue. Setting a field directly has no such list, so there a bad key
 * throws.
 */
#include "engine/reflect/record.h"

#include <gtest/gtest.h>

#include "engine/reflect/record_json.h"

namespace {

using namespace engine;

// JSON may give a seat by its registered name or by its number, so both the names and the values
// here are part of what the tests rely on.
enum class Seat { North = 0, East = 1, South = 2 };

class AvatarProfile : public Record {
 public:
  int avatarIndex = 0;
  std::string avatarName;
  Seat seat = Seat::North;
};

class AvatarProfiles : public Record {
 public:
  std::vector<std::shared_ptr<AvatarProfile>> profiles;
  std::shared_ptr<AvatarProfile> favourite;  // absent unless the text gives it
  // The default stays when the text gives no weight. 1.5 is exact in binary, so it is written back
  // as plain `1.5`.
  float weight = 1.5f;
};

}  // namespace

ENGINE_REGISTER_ENUM(Seat, "Tests.Records.Seat") {
  e.Value("North", Seat::North).Value("East", Seat::East).Value("South", Seat::South);
}
ENGINE_REGISTER_CLASS(AvatarProfile, "Tests.Records.AvatarProfile") {
  c.Base<engine::Record>().Factory();
  c.Field("avatarIndex", &AvatarProfile::avatarIndex);
  c.Field("avatarName", &AvatarProfile::avatarName);
  c.Field("seat", &AvatarProfile::seat);
}
ENGINE_REGISTER_CLASS(AvatarProfiles, "Tests.Records.AvatarProfiles") {
  // The order of these Field calls is the order in which the fields appear in the written JSON,
  // which one test compares as a whole string.
  c.Base<engine::Record>().Factory();
  c.Field("profiles", &AvatarProfiles::profiles);
  c.Field("favourite", &AvatarProfiles::favourite);
  c.Field("weight", &AvatarProfiles::weight);
}

namespace {

TEST(JsonToRecordTest, MapsNestedRecordsAndListsByFieldName) {
  std::string error;
  std::vector<std::string> issues;
  // One seat is given as "East" and the other as 2, which is South. The weight is an integer on
  // purpose, and the favourite is left out.
  auto p = JsonToRecord<AvatarProfiles>(R"({"profiles": [
      {"avatarIndex": 3, "avatarName": "Mira", "seat": "East"},
      {"avatarIndex": 7, "avatarName": "Tove", "seat": 2}],
      "weight": 2})",
                                        &error, &issues);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(issues.empty());
  ASSERT_EQ(p->profiles.size(), 2u);
  EXPECT_EQ(p->profiles[0]->avatarIndex, 3);
  EXPECT_EQ(p->profiles[0]->avatarName, "Mira");
  EXPECT_EQ(p->profiles[0]->seat, Seat::East);
  EXPECT_EQ(p->profiles[1]->seat, Seat::South);
  EXPECT_FLOAT_EQ(p->weight, 2.0f) << "an integer fills a float field";
  EXPECT_EQ(p->favourite, nullptr) << "a record the text leaves out is absent";
}

TEST(JsonToRecordTest, SkipsWhatDoesNotFitAndSaysWhy) {
  std::vector<std::string> issues;
  // Three things do not fit: text for an integer field and two unknown keys. Each is skipped
  // alone, so "Kept" is still stored and the index keeps its default of 0. The null favourite is
  // accepted without an issue. Issues follow the order of the text.
  auto p = JsonToRecord<AvatarProfiles>(R"({"profiles": [{"avatarIndex": "x", "avatarName": "Kept", "mood": 1}],
      "favourite": null, "unknown": [], "weight": 0.25})",
                                        nullptr, &issues);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->profiles.size(), 1u);
  EXPECT_EQ(p->profiles[0]->avatarIndex, 0);
  EXPECT_EQ(p->profiles[0]->avatarName, "Kept");
  EXPECT_FLOAT_EQ(p->weight, 0.25f);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_NE(issues[0].find("AvatarProfile.avatarIndex"), std::string::npos) << issues[0];
  EXPECT_NE(issues[1].find("no field 'mood'"), std::string::npos) << issues[1];
  EXPECT_NE(issues[2].find("no field 'unknown'"), std::string::npos) << issues[2];
}

TEST(JsonToRecordTest, RefusesTextThatIsNotAnObject) {
  // Empty text, a cut-off object, a list and a bare number. The last two are valid JSON, but their
  // top level is not an object.
  for (const char* text : {"", "{", "[1, 2]", "3"}) {
    std::string error;
    EXPECT_FALSE(JsonToRecord<AvatarProfiles>(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(JsonToRecordTest, RefusesTextNestedTooDeeply) {
  // The brackets balance, so this is well-formed JSON and the depth of 10000 is what the error has
  // to name.
  std::string text = R"({"profiles": )";
  for (int i = 0; i < 10000; ++i) text += "[";
  for (int i = 0; i < 10000; ++i) text += "]";
  text += "}";
  std::string error;
  EXPECT_FALSE(JsonToRecord<AvatarProfiles>(text, &error));
  EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
}

TEST(JsonToRecordTest, CaseIsIgnoredOnlyWhenAsked) {
  std::vector<std::string> issues;
  // Without the option, "AvatarIndex" is just an unknown key: the record is still made, the index
  // stays 0 and one issue is noted.
  auto strict = JsonToRecord<AvatarProfile>(R"({"AvatarIndex": 4})", nullptr, &issues);
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->avatarIndex, 0);
  EXPECT_EQ(issues.size(), 1u);
  auto loose = JsonToRecord<AvatarProfiles>(R"({"Profiles": [{"AVATARINDEX": 4}]})", nullptr, nullptr,
                                            JsonRecordOptions{.ignore_case = true});
  ASSERT_TRUE(loose);
  ASSERT_EQ(loose->profiles.size(), 1u);
  EXPECT_EQ(loose->profiles[0]->avatarIndex, 4) << "nested records follow the same rule";
}

TEST(JsonToRecordTest, OntoAnExistingRecordKeepsWhatTheTextLeavesOut) {
  // The record belongs to the caller and is changed in place, so the index of 9 set beforehand
  // must survive text that gives only a name.
  AvatarProfile p;
  p.avatarIndex = 9;
  ASSERT_TRUE(JsonOntoRecord(R"({"avatarName": "Ola"})", p));
  EXPECT_EQ(p.avatarIndex, 9);
  EXPECT_EQ(p.avatarName, "Ola");
}

TEST(JsonToRecordTest, WritesRecordsBackAsJson) {
  auto p = JsonToRecord<AvatarProfiles>(R"({"profiles": [{"avatarIndex": 1, "avatarName": "A", "seat": 1}]})");
  ASSERT_TRUE(p);
  // Two fields now share one record. JSON has no way to say so, and the record is written out in
  // full in both places.
  p->favourite = p->profiles[0];
  std::string text = RecordToJson(*p);
  // Enums are written as numbers, so a seat reads back whichever form the input used.
  EXPECT_EQ(text,
            R"({"profiles":[{"avatarIndex":1,"avatarName":"A","seat":1}],"favourite":{"avatarIndex":1,"avatarName":"A","seat":1},"weight":1.5})");
  auto again = JsonToRecord<AvatarProfiles>(text);
  ASSERT_TRUE(again && again->favourite);
  EXPECT_EQ(again->favourite->avatarName, "A");
}

TEST(RecordFieldTest, AWrongTableWrittenByCodeRaises) {
  // Without a collector (a script writing a field), the first problem is an error.
  const PropertyInfo* field = TypeRegistry::Get().Of<AvatarProfiles>()->FindProperty("favourite");
  AvatarProfiles p;
  // The table is turned into a new AvatarProfile, since the field held nothing before.
  field->set(&p, Value(Value::Record{{"avatarIndex", Value(5)}}));
  ASSERT_TRUE(p.favourite);
  EXPECT_EQ(p.favourite->avatarIndex, 5);
  // The key is misspelled on purpose. With no issue list to add to, the setter throws instead of
  // skipping it.
  EXPECT_THROW(field->set(&p, Value(Value::Record{{"avatarIndx", Value(5)}})), ValueError);
  // A record value given as an object is shared, not copied.
  auto shared = std::make_shared<AvatarProfile>();
  field->set(&p, Value::Owning(shared));
  EXPECT_EQ(p.favourite, shared);
}

}  // namespace
