#pragma once
// Log calls that do nothing (kept so that callers read as they were written).

#include <string_view>

class LogUtil {
 public:
  static void Log(std::string_view tag, std::string_view msg) {}
  static void Log(std::string_view msg) {}
};
