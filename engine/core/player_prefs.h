#pragma once
// Player preferences: integers, floats and strings by key, kept in one file under the persistent
// data folder ("playerprefs.json"), written atomically (temporary file, flush, rename). Saved on
// Save, on pause and on quit (not when the engine is torn down without quitting, as when the app
// is killed). A file that cannot be read, or whose structure is broken, is reported and moved
// aside to "playerprefs.json.unreadable" (".unreadable.2", ... when that is taken, so nothing set
// aside is replaced); the app then starts with no preferences. Temporary files of saves cut short
// by a kill are removed when the store is next loaded.
//
// The file: {"version": 1, "entries": {"<key>": {"type": "int"|"float"|"string", "value": ...}}},
// keys sorted. A key holds one type; a get of another type gives the default. A float that is
// not finite (set by code) is written as the text "Infinity", "-Infinity" or "NaN" and read back
// as that float. An entry that cannot be used (an int outside the int range, a float outside the
// float range, an unknown type, a number or a string that cannot be read at all, a key that is not
// UTF-8 text) is skipped with a warning; the other entries stay.

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

namespace prefs_file {
using Entry = std::variant<int, float, std::string>;
using Entries = std::map<std::string, Entry, std::less<>>;
// Reads the file's text into `out`. False, with the reason, when the file as a whole cannot be
// used; an entry that cannot be used is left out and its key added to `skipped`.
bool Parse(std::string_view text, Entries& out, std::string* error, std::vector<std::string>* skipped);
// The file's text for `entries` (what Parse reads back as the same entries).
std::string Write(const Entries& entries);
}  // namespace prefs_file

}  // namespace engine
