/*
 * Gathers small static helpers, most of whose text and time work is done by free functions above
 * them. For a formatted time, the clock reading is split into seconds and milliseconds, turned
 * into calendar fields, and the pattern is walked run by run, each run being rendered or copied
 * unchanged. For a hash, the text is reduced to ASCII where asked, then digested and written as
 * hex. The rest passes through to the engine: device id, duplicate logging and screen orientation.
 */
#include "foundation/utils.h"

#include <openssl/evp.h>

#include <ctime>
#include <stdexcept>
#include <typeinfo>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

bool Utils::isEditorMode = true;
bool Utils::isIOS = false;
UUID Utils::dummyuuid;

namespace {

std::string Md5Hex(std::string_view bytes, bool upper) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available from the crypto library");
  }
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first, so 0x3A gives "3a"; the 16 digest bytes of MD5 make 32
    // characters.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

// UTF-8 text to ASCII: each code point above U+007F becomes one '?', as does each byte that does
// not start a well-formed sequence.
std::string ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The bytes 0x80 to 0xC1 and 0xF5 upward cannot begin a UTF-8 sequence; they match no range,
    // leave the length at 0 and count as malformed.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
    }
    // The length test comes first so that the loop never reads past the end when the text stops
    // inside a sequence.
    bool well_formed = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      well_formed = c >= 0x80 && c <= 0xBF;
    }
    out += '?';
    // A malformed lead byte is skipped alone and the next byte is examined afresh: C3 A9 gives one
    // '?', while C3 41 gives "?A".
    i += well_formed ? length : 1;
  }
  return out;
}

// Pads with zeros on the left up to the width and never shortens: 7 at width 2 gives "07", 12 at
// width 1 gives "12".
void AppendNumber(std::string& out, long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

bool IsPatternLetter(char c) {
  switch (c) {
    case 'y': case 'M': case 'd': case 'H': case 'h': case 'm': case 's': case 'f': case 't':
      return true;
    default:
      return false;
  }
}

// Writes the token `letter` x `count`; false when that run is not a token.
bool AppendToken(std::string& out, char letter, std::size_t count, const std::tm& tm, int millis) {
  const int year = tm.tm_year + 1900;
  // Hours 0 and 12 both read as 12, and 13 reads as 1.
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  auto one_or_two = [&](int value) {
    // The run length doubles as the minimum width. Longer runs are refused before anything is
    // written, so the caller can still copy the run verbatim.
    if (count > 2) return false;
    AppendNumber(out, value, static_cast<int>(count));
    return true;
  };
  switch (letter) {
    case 'y':
      if (count == 4) AppendNumber(out, year, 4);
      else if (count == 2) AppendNumber(out, year % 100, 2);
      else return false;
      return true;
    case 'M': return one_or_two(tm.tm_mon + 1);
    case 'd': return one_or_two(tm.tm_mday);
    case 'H': return one_or_two(tm.tm_hour);
    case 'h': return one_or_two(hour12);
    case 'm': return one_or_two(tm.tm_min);
    case 's': return one_or_two(tm.tm_sec);
    case 'f':
      if (count != 3) return false;
      AppendNumber(out, millis, 3);
      return true;
    case 't':
      if (count != 2) return false;
      out += tm.tm_hour < 12 ? "AM" : "PM";
      return true;
    default:
      return false;
  }
}

// Rounds the quotient down, where C++ division rounds toward zero: -1 by 1000 gives -1, not 0.
// Time before 1970 thus keeps a remainder from 0 to 999, here 999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

namespace utils_time {

std::string FormatPattern(std::chrono::system_clock::time_point utc, std::string_view pattern) {
  using namespace std::chrono;
  const std::int64_t ms_total = duration_cast<milliseconds>(utc.time_since_epoch()).count();
  const std::int64_t seconds = FloorDiv(ms_total, 1000);
  const int millis = static_cast<int>(ms_total - seconds * 1000);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);

  std::string out;
  out.reserve(pattern.size() + 8);
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\'') {
      std::size_t close = pattern.find('\'', i + 1);
      // With no closing quote the rest of the pattern is literal, and the position then lands one
      // past the end, which ends the loop.
      if (close == std::string_view::npos) close = pattern.size();
      out.append(pattern.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (IsPatternLetter(c)) {
      // The whole run is measured before it is judged, so "yyy" is copied as three letters and not
      // read as "yy" plus "y".
      std::size_t run = 1;
      while (i + run < pattern.size() && pattern[i + run] == c) ++run;
      if (!AppendToken(out, c, run, tm, millis)) out.append(run, c);
      i += run;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::int64_t LocalWallSeconds(std::chrono::system_clock::time_point utc) {
  using namespace std::chrono;
  constexpr std::int64_t kBillion = 1000000000;
  const std::int64_t ns = duration_cast<nanoseconds>(utc.time_since_epoch()).count();
  const std::int64_t seconds = FloorDiv(ns, kBillion);
  const std::int64_t fraction = ns - seconds * kBillion;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // The offset is looked up for this very instant, so daylight saving time is included.
  std::int64_t wall = seconds + local.tm_gmtoff;
  // A tie is settled on the shifted value, not on the UTC seconds: half a second past 7 becomes 8,
  // and half a second past 8 stays 8.
  if (fraction > kBillion / 2 || (fraction == kBillion / 2 && (wall & 1) != 0)) ++wall;
  return wall;
}

}  // namespace utils_time

std::string Utils::GetDeviceID() {
  std::string id;
  try {
    id = engine::SystemInfo::DeviceUniqueIdentifier();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("获取设备ID---不应该走这里才对---->") + e.what());
    id = engine::SystemInfo::DeviceUniqueIdentifier();
  }
  // An identifier shorter than 20 characters comes back whole.
  return id.substr(0, 20);
}

std::string Utils::GetUTC0Time(const std::string& format) {
  return utils_time::FormatPattern(std::chrono::system_clock::now(), format);
}

std::int64_t Utils::GetUnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Utils::GetTimeStamp() { return utils_time::LocalWallSeconds(std::chrono::system_clock::now()); }

// For pure ASCII input this is the same digest as GetMD5 in the other letter case; for other text
// the two differ, because this one hashes the '?' replacements.
std::string Utils::GetStringMD5(const std::string& input) { return Md5Hex(ToAscii(input), false); }

std::string Utils::GetMD5(const std::string& inputStr) { return Md5Hex(inputStr, true); }

void Utils::CheckMultipleInst(engine::Object* obj) {
  if (!engine::IsAlive(obj)) return;
  // A component's name is its object's name.
  const auto* component = dynamic_cast<const engine::Component*>(obj);
  const std::string& name = component ? component->Name() : obj->Name();
  const engine::TypeInfo* type = engine::TypeRegistry::Get().OfObject(*obj);
  // A class without a registry entry is still named, by its demangled C++ type.
  std::string type_name = type ? type->FullName() : engine::DemangledTypeName(typeid(*obj));
  engine::Log::ErrorF("Multiple Instance {0} type: {1} found, Please Check", name, type_name);
}

void Utils::SetScreenType(int type) {
  using engine::Screen;
  const bool landscape = type == 1;
  Screen::SetOrientation(landscape ? engine::ScreenOrientation::LandscapeLeft : engine::ScreenOrientation::Portrait);
  // Both flag pairs are written on each call, so nothing of the previous mode's rotation setting
  // remains.
  Screen::SetAutorotateToLandscapeLeft(landscape);
  Screen::SetAutorotateToLandscapeRight(landscape);
  Screen::SetAutorotateToPortrait(!landscape);
  Screen::SetAutorotateToPortraitUpsideDown(!landscape);
}

std::string Utils::GetSafeUID() {
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t millisecond = ms - FloorDiv(ms, 1000) * 1000;  // local and UTC agree on it
  return GetMD5(std::to_string(millisecond) + std::to_string(dummyuuid.GetHashCode()));
}

ENGINE_REGISTER_CLASS(Utils, "Utils") {
  c.StaticField("isEditorMode", &Utils::isEditorMode);
  c.StaticField("isIOS", &Utils::isIOS);
  c.StaticMethod("GetDeviceID", &Utils::GetDeviceID);
  c.StaticMethod("GetUTC0Time", &Utils::GetUTC0Time);
  c.StaticMethod("GetUnixSeconds", &Utils::GetUnixSeconds);
  c.StaticMethod("GetTimeStamp", &Utils::GetTimeStamp);
  c.StaticMethod("GetStringMD5", &Utils::GetStringMD5);
  c.StaticMethod("GetMD5", &Utils::GetMD5);
  c.StaticMethod("CheckMultipleInst", &Utils::CheckMultipleInst);
  c.StaticMethod("SetScreenType", &Utils::SetScreenType);
}
