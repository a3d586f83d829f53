/*
 * Keeps the package-mode settings and preference keys as static members, shared by the whole
 * process. The mode fields can be changed at run time, but isDebugMode follows defaultMode only
 * when GetPackageMode runs.
 */
#pragma once
// The package-mode settings offered to the scripts, and the player-preferences key names they use.

#include <string>

class GlobalGameSet {
 public:
  static inline bool isDebugMode = false;
  static inline std::string packageVersionKey = "Version";
  static inline std::string debugMode = "Debug";
  static inline std::string releaseMode = "Release";
  static inline std::string releasePreviewMode = "Release_Preview";
  // ServerManager compares this with the literals "Debug", "Release" and "Release_Preview", not
  // with the fields above, so changing those fields does not change its choices.
  static inline std::string defaultMode = "Release";
  static inline std::string versionFileName = "versioninfo.txt";
  static inline std::string resSvnIdFileName = "ver.txt";
  static inline std::string resListFileName = "filelist.txt";
  static inline std::string versionId = "1.0.0";

  static void Init();
  // Computes isDebugMode from defaultMode, switches the engine log on and selects bundle mode.
  static bool GetPackageMode();
  static void SetPackageMode(const std::string& packageMode);
};

// The strings are the stored names; changing one cuts the app off from values saved under the old
// name. AppUUIDKey and FirstStartApp differ from their strings.
class LocalPrefs {
 public:
  static inline const std::string PackageMode = "PackageMode";
  static inline const std::string VORTEL_GAME_RES_VER = "VORTEL_GAME_RES_VER";
  static inline const std::string CountryCodeKey = "CountryCodeKey";
  static inline const std::string AppUUIDKey = "APPLICATION_UNIQUE_ID";
  static inline const std::string FirstStartApp = "FIRST_START_APP";
  static inline const std::string MUSIC_BG_SET = "MUSIC_BG_SET";
  static inline const std::string MUSIC_EFFECT_SET = "MUSIC_EFFECT_SET";
  static inline const std::string MUSIC_VOLUME = "MUSIC_VOLUME";
  static inline const std::string Language_Key = "Language_Key";

  static std::string GetUniqueKey(const std::string& key) { return key; }
};
