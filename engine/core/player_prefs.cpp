/*
 * Keeps the preferences in a map in memory and treats the file as a copy that is read at most once
 * per path and written only on demand. The accessors reach the map through State, which compares
 * the current path with the loaded one and reads the file when they differ. Setters and deletes
 * change the map and raise the dirty flag; nothing reaches the disk until Save, or until the path
 * changes while changes are pending. Parse and Write turn the map into JSON text and back without
 * touching files or engine state.
 */
#include "engine/core/player_prefs.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine {

namespace {
constexpr const char* kFileName = "playerprefs.json";
}  // namespace

std::string PlayerPrefs::FilePath() {
  Engine& e = Engine::Require();
  return (std::filesystem::path(e.AppStateRef().persistent_data_path) / kFileName).string();
}

namespace {

// Moves a file that cannot be used out of the way, so that the next save does not overwrite what
// may still be recovered by hand.
void SetAside(const std::string& path, const std::string& why) {
  std::string aside = path + ".unreadable";
  std::error_code ec;
  // The error_code overload reports failure without throwing, so a failed rename ends in a log
  // line and loading still carries on with an empty map.
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + ") nor moved aside (" + ec.message() +
               "); the app starts with none and the next save replaces the file.");
  } else {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + "); the file was moved to " + aside +
               " and the app starts with none.");
  }
}

// The dirty flag drops only after the write has succeeded. After a failure it stays set, so a
// later Save tries again instead of reporting that there is nothing to do.
bool WriteTo(detail::PrefsState& s) {
  std::string text = prefs_file::Write(s.entries);
  std::string error;
  if (!WriteFileAtomically(s.path, text, &error)) {
    Log::Error("Player preferences cannot be saved: " + error);
    return false;
  }
  s.dirty = false;
  return true;
}

// Returns at once when this path is already loaded, so calling it on every access costs a string
// comparison and no file access.
detail::PrefsState& LoadedFrom(detail::PrefsState& s, const std::string& path) {
  if (s.loaded && s.path == path) return s;
  // The persistent data folder moved: what was not saved yet goes to the old file first.
  if (s.loaded && s.dirty) WriteTo(s);
  s.entries.clear();
  // Set before the file is read, so that a missing or damaged file counts as loaded too; otherwise
  // each access would try it, and log, again. The path must change only after the pending write
  // above, because WriteTo saves to s.path.
  s.loaded = true;
  s.dirty = false;
  s.path = path;
  std::error_code ec;
  // A missing file is the normal first run: the map stays empty and nothing is logged.
  if (!std::filesystem::exists(path, ec)) return s;
  std::string error;
  auto text = ReadWholeFile(path, &error);
  if (!text) {
    SetAside(path, error);
    return s;
  }
  std::vector<std::string> skipped;
  if (!prefs_file::Parse(*text, s.entries, &error, &skipped)) {
    s.entries.clear();
    SetAside(path, "damaged: " + error);
    return s;
  }
  for (const std::string& key : skipped) {
    Log::Warning("Player preferences in " + path + ": the entry '" + key +
                 "' cannot be used (a value its type cannot hold, or an unknown type); it is left out and the "
                 "other entries are kept.");
  }
  if (!skipped.empty()) s.dirty = true;  // the next save drops what could not be read
  return s;
}

}  // namespace

namespace prefs_file {

namespace {
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";
constexpr const char* kNaN = "NaN";

// Turns one {"type", "value"} record into an entry, or nullopt when it does not fit. The range is
// checked on the wide JSON number before it is narrowed, so a value is refused rather than
// wrapped.
std::optional<Entry> ReadEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto type = entry.find("type");
  auto value = entry.find("value");
  if (type == entry.end() || value == entry.end() || !type->is_string()) return std::nullopt;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "int") {
    // Tested before the signed case because the library's is_number_integer is true for unsigned
    // numbers as well. Read as int64, 18446744073709551615 would turn into -1 and pass the range
    // check below.
    if (value->is_number_unsigned()) {
      auto v = value->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return Entry(static_cast<int>(v));
    }
    if (value->is_number_integer()) {
      auto v = value->get<std::int64_t>();
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
      return Entry(static_cast<int>(v));
    }
    return std::nullopt;  // 1e10, 1.5, text: not an int
  }
  if (t == "float") {
    // Whole numbers are accepted here, so a value of 3 reads as 3.0f, while 1e39 is finite as a
    // double but beyond the float range and is refused.
    if (value->is_number()) {
      double v = value->get<double>();
      if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
      return Entry(static_cast<float>(v));
    }
    if (value->is_string()) {
      const std::string& v = value->get_ref<const std::string&>();
      if (v == kInfinity) return Entry(std::numeric_limits<float>::infinity());
      if (v == kMinusInfinity) return Entry(-std::numeric_limits<float>::infinity());
      if (v == kNaN) return Entry(std::numeric_limits<float>::quiet_NaN());
    }
    return std::nullopt;
  }
  if (t == "string") {
    if (!value->is_string()) return std::nullopt;
    return Entry(value->get<std::string>());
  }
  return std::nullopt;
}
}  // namespace

bool Parse(std::string_view text, Entries& out, std::string* error, std::vector<std::string>* skipped) {
  // With exceptions off, malformed text yields a discarded value, which is tested below, instead
  // of a throw.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_object()) return fail("no \"entries\" object");
  // Entries are added to whatever `out` already holds, and an equal key is overwritten. One bad
  // entry does not make the result false; with a null `skipped` it is dropped without a trace.
  for (const auto& [key, entry] : entries->items()) {
    if (auto e = ReadEntry(entry)) {
      out[key] = std::move(*e);
    } else if (skipped) {
      skipped->push_back(key);
    }
  }
  return true;
}

std::string Write(const Entries& entries) {
  nlohmann::json list = nlohmann::json::object();
  for (const auto& [key, value] : entries) {
    if (auto* i = std::get_if<int>(&value)) {
      list[key] = {{"type", "int"}, {"value", *i}};
    } else if (auto* f = std::get_if<float>(&value)) {
      nlohmann::json v;
      // JSON has no number for NaN or the infinities and the library would write them as null, so
      // they go out as the words that ReadEntry recognises.
      if (std::isnan(*f)) {
        v = kNaN;
      } else if (std::isinf(*f)) {
        v = *f > 0 ? kInfinity : kMinusInfinity;
      } else {
        // Widening to double is exact, so narrowing on load gives the same float back: 0.1f is
        // stored as 0.10000000149011612.
        v = static_cast<double>(*f);
      }
      list[key] = {{"type", "float"}, {"value", v}};
    } else {
      list[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
  }
  nlohmann::json doc = {{"version", 1}, {"entries", list}};
  // Invalid UTF-8 in a key or value is replaced rather than failing the whole save.
  return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace prefs_file

namespace {
// The path is worked out afresh on each access; that is how a change of the data folder is
// noticed. It needs a running engine, unlike Save.
detail::PrefsState& State() { return LoadedFrom(Engine::Require().PrefsStateRef(), PlayerPrefs::FilePath()); }
}  // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
  auto& s = State();
  // Assigning to the variant also replaces the type, so a key that held a string is an int from
  // here on and GetString then gives its default.
  s.entries[std::string(key)] = value;
  s.dirty = true;
}

int PlayerPrefs::GetInt(std::string_view key, int default_value) {
  auto& s = State();
  // The map's transparent comparator lets find take the string_view without building a string, and
  // find, unlike operator[], adds no entry for an unknown key.
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return default_value;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return default_value;
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
  auto& s = State();
  s.entries[std::string(key)] = value;
  s.dirty = true;
}

float PlayerPrefs::GetFloat(std::string_view key, float default_value) {
  auto& s = State();
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return default_value;
  // Types are matched exactly, with no conversion: a key stored by SetInt gives the default here.
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return default_value;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  auto& s = State();
  s.entries[std::string(key)] = std::string(value);
  s.dirty = true;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view default_value) {
  auto& s = State();
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return std::string(default_value);
  if (auto* str = std::get_if<std::string>(&it->second)) return *str;
  return std::string(default_value);
}

bool PlayerPrefs::HasKey(std::string_view key) { return State().entries.count(key) > 0; }

void PlayerPrefs::DeleteKey(std::string_view key) {
  auto& s = State();
  auto it = s.entries.find(key);
  // Deleting an unknown key leaves the dirty flag alone, so it does not cause a write on the next
  // Save.
  if (it != s.entries.end()) {
    s.entries.erase(it);
    s.dirty = true;
  }
}

// The file keeps its old contents until the next save, which writes an empty entry list.
void PlayerPrefs::DeleteAll() {
  auto& s = State();
  s.entries.clear();
  s.dirty = true;
}

// Goes to the state directly instead of through State, so saving never loads a file first, and it
// writes to the path the entries were loaded from. True also covers the case of nothing to write;
// without an engine the result is false.
bool PlayerPrefs::Save() {
  Engine* e = Engine::Current();
  if (!e) return false;
  auto& s = e->PrefsStateRef();
  if (!s.loaded || !s.dirty) return true;
  return WriteTo(s);
}

}  // namespace engine
