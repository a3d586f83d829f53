#pragma once
// Player preferences: integers, floats and strings by key, kept in one file under the persistent
// data folder ("playerprefs.json"), written atomically (temporary file, flush, rename). Saved on
// Save, on pause and on quit (not when the engine is torn down without quitting, as when the app
// is killed). A file that cannot be read or parsed is reported and moved aside to
// "playerprefs.json.unreadable"; the app then starts with no preferences.
//
// The file: {"version": 1, "entries": {"<key>": {"type": "int"|"float"|"string", "value": ...}}},
// keys sorted. A key holds one type; a get of another type gives the default.

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int default_value = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float default_value = 0.0f);
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view default_value = "");
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes the file now; false (and an error log) when it cannot be written.
  static bool Save();
  static std::string FilePath();
};

}  // namespace engine
