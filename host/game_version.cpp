/*
 * Turns version texts and revision numbers into three-part versions and orders them. Texts are
 * split at the dots and read part by part through ParseVersionPart, whose exception passes through
 * to the caller. GetVersion refuses short texts with null, while ParseVersion goes through Create,
 * which fills in defaults or zeros.
 */
#include "host/game_version.h"

#include <charconv>
#include <vector>

namespace {
// Keeps empty parts, so "1..3" gives "1", "" and "3", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}
}  // namespace

int ParseVersionPart(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  std::size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) throw VersionFormatError("version part is empty");
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  // from_chars takes a minus but no plus, so a leading plus is stepped over. In "+-5" it is left
  // in place, which makes the parse fail.
  if (*first == '+' && first + 1 < last && first[1] != '-') ++first;  // one sign at most
  int value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Comparing ptr with last refuses trailing characters, as in "3a"; ec covers missing digits and
  // overflow, as in "2147483648".
  if (ec != std::errc() || ptr != last) {
    throw VersionFormatError("version part '" + text + "' is not a 32-bit integer");
  }
  return value;
}

std::shared_ptr<GameVersion> GameVersion::GetVersion(const std::string& versionStr) {
  if (versionStr.empty()) return nullptr;
  std::vector<std::string> parts = Split(versionStr, '.');
  if (parts.size() <= 2) return nullptr;
  auto v = std::make_shared<GameVersion>();
  v->apkId = ParseVersionPart(parts[0]);
  v->sub = ParseVersionPart(parts[1]);
  v->little = ParseVersionPart(parts[2]);
  v->versionStr = versionStr;
  // Widened before the multiplication. "1.2.34" gives 2 x 10000 + 34 = 20034.
  v->svnId = static_cast<std::int64_t>(v->sub) * 10000 + v->little;
  return v;
}

// Numbers below 2 count as 1. For 123456789, sub is 12345, little is 6789 and apkId is 1 + 1 = 2,
// so the text is "2.12345.6789". The call also replaces the shared defaultSvnId.
std::shared_ptr<GameVersion> GameVersion::GetVersion(int svnRevisionId) {
  int value = svnRevisionId < 2 ? 1 : svnRevisionId;
  auto v = std::make_shared<GameVersion>();
  v->sub = static_cast<int>(value / 10000);
  v->little = static_cast<int>(value % 10000);
  v->svnId = value;
  v->apkId = static_cast<int>(value / 100000000 + 1);
  v->versionStr = std::to_string(v->apkId) + "." + std::to_string(v->sub) + "." + std::to_string(v->little);
  defaultSvnId = value;
  return v;
}

GameVersion::Parts GameVersion::Create(const std::string& version) {
  Parts v;
  if (version.empty()) {
    v.apkId = defaultApkId;
    v.sub = defaultSub;
    v.little = 0;
    return v;
  }
  std::vector<std::string> parts = Split(version, '.');
  // Unlike GetVersion, this wants exactly three parts; any other count leaves the zeros.
  if (parts.size() == 3) {
    v.apkId = ParseVersionPart(parts[0]);
    v.sub = ParseVersionPart(parts[1]);
    v.little = ParseVersionPart(parts[2]);
  }
  return v;
}

bool GameVersion::ParseVersion(const std::string& content, std::shared_ptr<GameVersion>& version) {
  // Create may throw, and it runs before version is assigned, so the caller's pointer is then
  // unchanged. On success versionStr and svnId keep their initial values.
  Parts made = Create(content);
  version = std::make_shared<GameVersion>();
  version->apkId = made.apkId;
  version->sub = made.sub;
  version->little = made.little;
  return !content.empty();
}

// The first differing part decides, so 2.0.0 is above 1.9.9; svnId and versionStr play no part.
bool operator>(const GameVersion& a, const GameVersion& b) {
  if (a.apkId != b.apkId) return a.apkId > b.apkId;
  if (a.sub != b.sub) return a.sub > b.sub;
  return a.little > b.little;
}
