#pragma once
// Utils: small static operations for the host, the games and the scripts: the device id, time
// stamps, MD5 texts, a duplicate-instance log and the portrait or landscape switch.
//
// SetScreenType and CheckMultipleInst use the engine and run on the main thread; the others hold
// no shared state.
//
// Date-and-time patterns (GetUTC0Time): a run of one pattern letter is a token when it is one of
//   yyyy  year, 4 digits          yy  year within its century, 2 digits
//   MM    month 01-12             M   month 1-12
//   dd    day of month 01-31      d   day of month 1-31
//   HH    hour 00-23              H   hour 0-23
//   hh    hour 01-12              h   hour 1-12
//   mm    minute 00-59            m   minute 0-59
//   ss    second 00-59            s   second 0-59
//   fff   milliseconds 000-999    tt  AM or PM
// A run of a letter that is not a listed token ("yyy", "MMM") is written as it stands; so is every
// other character. Text between single quotes is written as it stands, without the quotes (an
// unclosed quote runs to the end of the pattern; '' writes nothing).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reflect/object.h"
#include "foundation/uuid.h"

class Utils {
 public:
  static bool isEditorMode;  // true until the host clears it at start-up
  static bool isIOS;         // false; set only by the scripts

  // The first 20 characters of the device's unique identifier. A failure to read it is logged
  // and the identifier is read once more; a second failure reaches the caller.
  static std::string GetDeviceID();
  // The current UTC date and time in the pattern `format` (see above).
  static std::string GetUTC0Time(const std::string& format);
  // Whole seconds since 1970-01-01 00:00 UTC.
  static std::int64_t GetUnixSeconds();
  // Seconds from 1970-01-01 00:00 to the current local wall-clock time, both without a zone,
  // rounded to the nearest second (a half goes to the even one): GetUnixSeconds plus the UTC offset.
  static std::int64_t GetTimeStamp();
  // MD5 of `input` as ASCII (every character above U+007F becomes '?'), 32 lower-case hex digits.
  static std::string GetStringMD5(const std::string& input);
  // MD5 of the UTF-8 bytes of `inputStr`, 32 upper-case hex digits.
  static std::string GetMD5(const std::string& inputStr);
  // Logs "Multiple Instance <name> type: <full class name> found, Please Check" as an error; does
  // nothing for none or a destroyed object.
  static void CheckMultipleInst(engine::Object* obj);
  // 1: landscape-left, auto-rotation to both landscapes only; anything else: portrait,
  // auto-rotation to both portraits only.
  static void SetScreenType(int type);

 private:
  static std::string GetSafeUID();
  static UUID dummyuuid;
};

// The time helpers behind Utils, with the time as an argument (for tests and tools).
namespace utils_time {
// `utc` in the pattern notation above.
std::string FormatPattern(std::chrono::system_clock::time_point utc, std::string_view pattern);
// The local wall-clock time at `utc` as seconds since 1970 without a zone, rounded half to even.
std::int64_t LocalWallSeconds(std::chrono::system_clock::time_point utc);
}  // namespace utils_time
