#pragma once
// Player preferences: integers, floats and strings by key, kept in one file under the persistent
// data folder ("playerprefs.json"), written atomically (temporary file, flush, rename). Saved on
// Save, on pause and on quit. A file that cannot be read is reported and left untouched (it is
// moved aside before the first save so nothing is lost).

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
