#include "engine/core/player_prefs.h"

#include <filesystem>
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
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + ") nor moved aside (" + ec.message() +
               "); the app starts with none and the next save replaces the file.");
  } else {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + "); the file was moved to " + aside +
               " and the app starts with none.");
  }
}

bool WriteTo(detail::PrefsState& s) {
  nlohmann::json entries = nlohmann::json::object();
  for (const auto& [key, value] : s.entries) {
    if (auto* i = std::get_if<int>(&value)) {
      entries[key] = {{"type", "int"}, {"value", *i}};
    } else if (auto* f = std::get_if<float>(&value)) {
      entries[key] = {{"type", "float"}, {"value", *f}};
    } else {
      entries[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
  }
  nlohmann::json doc = {{"version", 1}, {"entries", entries}};
  std::string error;
  // Invalid UTF-8 in a key or value is replaced rather than failing the whole save.
  std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!WriteFileAtomically(s.path, text, &error)) {
    Log::Error("Player preferences cannot be saved: " + error);
    return false;
  }
  s.dirty = false;
  return true;
}

detail::PrefsState& LoadedFrom(detail::PrefsState& s, const std::string& path) {
  if (s.loaded && s.path == path) return s;
  // The persistent data folder moved: what was not saved yet goes to the old file first.
  if (s.loaded && s.dirty) WriteTo(s);
  s.entries.clear();
  s.loaded = true;
  s.dirty = false;
  s.path = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return s;
  std::string error;
  auto text = ReadWholeFile(path, &error);
  if (!text) {
    SetAside(path, error);
    return s;
  }
  try {
    auto doc = nlohmann::json::parse(*text);
    for (const auto& [key, entry] : doc.at("entries").items()) {
      const std::string type = entry.at("type").get<std::string>();
      if (type == "int") {
        s.entries[key] = entry.at("value").get<int>();
      } else if (type == "float") {
        s.entries[key] = entry.at("value").get<float>();
      } else if (type == "string") {
        s.entries[key] = entry.at("value").get<std::string>();
      }
    }
  } catch (const std::exception& ex) {
    s.entries.clear();
    SetAside(path, std::string("damaged: ") + ex.what());
  }
  return s;
}

}  // namespace

namespace {
detail::PrefsState& State() { return LoadedFrom(Engine::Require().PrefsStateRef(), PlayerPrefs::FilePath()); }
}  // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
  auto& s = State();
  s.entries[std::string(key)] = value;
  s.dirty = true;
}

int PlayerPrefs::GetInt(std::string_view key, int default_value) {
  auto& s = State();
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
  if (it != s.entries.end()) {
    s.entries.erase(it);
    s.dirty = true;
  }
}

void PlayerPrefs::DeleteAll() {
  auto& s = State();
  s.entries.clear();
  s.dirty = true;
}

bool PlayerPrefs::Save() {
  Engine* e = Engine::Current();
  if (!e) return false;
  auto& s = e->PrefsStateRef();
  if (!s.loaded || !s.dirty) return true;
  return WriteTo(s);
}

}  // namespace engine
