/*
 * Stores flags, numbers and action times in the player preferences, and opens store pages, social
 * pages and scenes. Booleans are kept as the integers 0 and 1, doubles as text that does not
 * depend on the locale. The action timers build on that: SetActionTime writes a local clock
 * reading under a key made from the action's name, and the queries compare it with the current
 * reading. Opening links relies on the addresses in Settings, which the app can replace
 * beforehand. Scene changes go either straight to the scene manager or through the ScreenFader.
 */
#include "tresk/kit/cutils.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "tresk/kit/screen_fader.h"

namespace tresk {

// The one shared object is created on first use and handed out by reference, so a change made by
// the app is seen by later calls.
KitSettings& CUtils::Settings() {
  static KitSettings settings;
  return settings;
}

void CUtils::SetBool(std::string_view key, bool value) { engine::PlayerPrefs::SetInt(key, value ? 1 : 0); }

bool CUtils::GetBool(std::string_view key, bool defaultValue) {
  // Only a stored 1 counts as true; a stored 2, for example, reads as false.
  return engine::PlayerPrefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

void CUtils::SetDouble(std::string_view key, double value) { engine::PlayerPrefs::SetString(key, DoubleToString(value)); }

// Three cases differ: a missing key gives the default, an empty text gives 0, and unreadable text
// gives the default with a warning.
double CUtils::GetDouble(std::string_view key, double defaultValue) {
  if (!engine::PlayerPrefs::HasKey(key)) return defaultValue;
  std::string text = engine::PlayerPrefs::GetString(key, DoubleToString(defaultValue));
  if (text.empty()) return 0;
  double value = 0;
  if (!TryParseDouble(text, &value)) {
    engine::Log::WarningF("CUtils.GetDouble: the preference '{0}' holds '{1}', which is no number; the default is "
                          "used. Write it with CUtils.SetDouble.",
                          key, text);
    return defaultValue;
  }
  return value;
}

std::string CUtils::DoubleToString(double target) {
  // The shortest text that reads back to the same value, always with '.'.
  if (std::isnan(target)) return "NaN";
  if (std::isinf(target)) return target > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // Without a format argument std::to_chars writes the shortest round-trip form and ignores the
  // locale. That form takes far fewer than 64 characters for a double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, target);
  return std::string(buffer, result.ptr);
}

// On failure *out is left untouched, so callers must look at the result before using the value.
bool CUtils::TryParseDouble(std::string_view text, double* out) {
  auto is_space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  std::string s(text);
  // std::from_chars rejects a leading plus sign. A text of just "+" becomes empty here, which is
  // why the code below tests for that.
  if (s.front() == '+') s.erase(0, 1);
  // A value written in a comma locale: one ',' as the decimal separator and no '.'.
  if (s.find('.') == std::string::npos) {
    // "3,5" becomes "3.5", and "1,234" therefore reads as 1.234. With two commas, as in
    // "1,234,567", nothing is replaced and the parse fails.
    auto comma = s.find(',');
    if (comma != std::string::npos && s.find(',', comma + 1) == std::string::npos) s[comma] = '.';
  }
  const char* begin = s.data();
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    ++begin;
  }
  // The words DoubleToString writes for non-finite values are matched without their sign, so
  // "-Infinity" is recognised too.
  std::string_view rest(begin, static_cast<std::size_t>(s.data() + s.size() - begin));
  if (rest == "Infinity" || rest == "\xE2\x88\x9E") {  // also the infinity sign
    *out = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (rest == "NaN") {
    *out = std::nan("");
    return true;
  }
  double value = 0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text has to be consumed: "12abc" stops after "12" and is refused. A value out of
  // range for a double is refused as well.
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  *out = value;
  return true;
}

double CUtils::StringToDouble(std::string_view target) {
  if (target.empty()) return 0;
  double value = 0;
  if (!TryParseDouble(target, &value)) {
    engine::Log::WarningF("CUtils.StringToDouble: '{0}' is no number; 0 is used.", target);
    return 0;
  }
  return value;
}

void CUtils::SetRemoveAds(bool value) { SetBool("remove_ads", value); }
bool CUtils::IsAdsRemoved() { return GetBool("remove_ads"); }
void CUtils::SetBuyItem() { SetBool("buy_item", true); }
bool CUtils::IsBuyItem() { return GetBool("buy_item"); }
void CUtils::SetRateGame() { SetBool("rate_game", true); }
bool CUtils::IsGameRated() { return GetBool("rate_game"); }
// Each page id has a preference key of its own, so liking one page says nothing about another.
void CUtils::SetLikeFbPage(std::string_view id) { SetBool("like_page_" + std::string(id), true); }
bool CUtils::IsLikedFbPage(std::string_view id) { return GetBool("like_page_" + std::string(id)); }

}  // namespace tresk

#include "tresk/kit/kit.h"

namespace tresk {

void CUtils::OpenStore() {
  GameConfig* config = GameConfig::instance.Get();
  if (!config) {
    engine::Log::Error("CUtils.OpenStore: there is no GameConfig to name the package; nothing is opened. Put a "
                       "GameConfig into the scene.");
    return;
  }
  OpenStore(config->androidPackageID);
}

void CUtils::OpenStore(std::string_view id) { engine::Application::OpenURL(Settings().storeDetailsPrefix + std::string(id)); }

void CUtils::LikeFacebookPage(std::string_view faceID) {
  engine::Application::OpenURL(Settings().socialPagePrefix + std::string(faceID));
  // The like is recorded once the link has been opened; no answer from the page is involved.
  SetLikeFbPage(faceID);
}

double CUtils::GetCurrentTime() {
  // The local wall-clock reading, taken as a UTC time (no time-zone conversion).
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // timegm reads the local fields as if they were UTC. In a zone two hours ahead, 10:00 UTC gives
  // the number for 12:00 UTC, 7200 more than the true epoch time.
  std::time_t as_utc = timegm(&local);
  // to_time_t drops the part below a second. Measuring the fraction against t itself keeps the sum
  // right whichever way that conversion rounds.
  double fraction = std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(t)).count();
  return static_cast<double>(as_utc) + fraction;
}

double CUtils::GetCurrentTimeInDays() { return GetCurrentTime() / 86400.0; }
double CUtils::GetCurrentTimeInMills() { return GetCurrentTime() * 1000.0; }

void CUtils::SetActionTime(std::string_view action) { SetActionTime(action, GetCurrentTime()); }
void CUtils::SetActionTime(std::string_view action, double time) { SetDouble(std::string(action) + "_time", time); }
double CUtils::GetActionTime(std::string_view action) { return GetDouble(std::string(action) + "_time", 0); }

double CUtils::GetActionDeltaTime(std::string_view action) {
  double at = GetActionTime(action);
  // GetActionTime gives 0 for an action that was never recorded; without this test the result
  // would be the whole time since 1970.
  if (at == 0) return 0;
  return GetCurrentTime() - at;
}

// With no record yet, availableFirstTime true answers yes and writes nothing, so the caller must
// call SetActionTime once the action is done or it stays available. With false, the waiting time
// starts at this first query.
bool CUtils::IsActionAvailable(std::string_view action, int time, bool availableFirstTime) {
  if (engine::PlayerPrefs::HasKey(std::string(action) + "_time")) {
    // Only whole seconds count: after 59.9 s the value is 59, so a wait of 60 is not over yet.
    double whole = std::trunc(GetCurrentTime() - GetActionTime(action));
    return whole >= time;
  }
  if (availableFirstTime) return true;
  SetActionTime(action);
  return false;
}

void CUtils::LoadScene(int sceneIndex, bool useScreenFader) {
  if (useScreenFader) {
    ScreenFader* fader = ScreenFader::instance.Get();
    if (!fader) {
      engine::Log::ErrorF("CUtils.LoadScene: there is no ScreenFader to fade to scene {0}; the scene is not loaded. "
                          "Put a ScreenFader into the master object, or load without the fader.",
                          sceneIndex);
      return;
    }
    fader->GotoScene(sceneIndex);
    return;
  }
  engine::SceneManager::LoadScene(sceneIndex);
}

void CUtils::ReloadScene(bool useScreenFader) {
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  if (!scene) {
    engine::Log::Error("CUtils.ReloadScene: no scene is active; nothing is reloaded.");
    return;
  }
  // Going through the build index lets a reload share LoadScene's fader path and its error
  // handling.
  LoadScene(scene->BuildIndex(), useScreenFader);
}

}  // namespace tresk
