#pragma once
// Three-part version numbers ("1.2.3"): parsing and comparison.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/reflect/object.h"

// Raised when a part of a version text is not a 32-bit integer.
class VersionFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GameVersion : public engine::Object {
 public:
  int apkId = 0;
  int sub = 0;
  int little = 0;
  // sub x 10000 + little; 64-bit so that no part value can overflow it.
  std::int64_t svnId = 0;
  std::string versionStr;

  static inline int defaultApkId = 1;
  static inline int defaultSub = 0;
  static inline std::int64_t defaultSvnId = 0;

  // None for an empty text or one with two parts or fewer; a non-integer part raises
  // VersionFormatError.
  static std::shared_ptr<GameVersion> GetVersion(const std::string& versionStr);
  static std::shared_ptr<GameVersion> GetVersion(int svnRevisionId);
  // version = Create(content); true unless content is empty.
  static bool ParseVersion(const std::string& content, std::shared_ptr<GameVersion>& version);
  static bool IsNeedUpdateApk(const GameVersion& localVersion, const GameVersion& remoteVersion) {
    return localVersion < remoteVersion;
  }

  bool Equals(const GameVersion* other) const {
    return other && apkId == other->apkId && sub == other->sub && little == other->little;
  }
  friend bool operator>(const GameVersion& a, const GameVersion& b);
  friend bool operator==(const GameVersion& a, const GameVersion& b) { return a.Equals(&b); }
  friend bool operator!=(const GameVersion& a, const GameVersion& b) { return !(a == b); }
  friend bool operator<(const GameVersion& a, const GameVersion& b) { return !(a > b) && !a.Equals(&b); }

 private:
  struct Parts {
    int apkId = 0, sub = 0, little = 0;
  };
  static Parts Create(const std::string& version);
};

// Reads a whole decimal 32-bit integer (an optional sign, digits, surrounding blanks allowed);
// raises VersionFormatError otherwise.
int ParseVersionPart(const std::string& text);
