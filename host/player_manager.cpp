/*
 * Calls the script table and turns its first result into text, so that a prefix may be given as a
 * string or a number.
 */
#include "host/player_manager.h"

#include <cstdio>
#include <vector>

std::optional<std::string> ScriptPlayerManager::GetLocalPrefsPre() {
  std::vector<engine::Value> results = table_.Call("GetLocalPrefsPre", {});
  if (results.empty()) return std::nullopt;
  const engine::Value& first = results[0];
  switch (first.GetKind()) {
    case engine::Value::Kind::String:
      return first.AsString();
    case engine::Value::Kind::Int:
      return std::to_string(first.AsInt());
    case engine::Value::Kind::Float: {
      // As Lua's tostring writes a float: 14 significant digits, and ".0" on a whole number.
      char text[64];
      std::snprintf(text, sizeof text, "%.14g", first.AsDouble());
      std::string out = text;
      // 3.0 prints as "3" and becomes "3.0"; "0.5", "1e+20", "inf" and "nan" contain one of these
      // characters and stay as they are.
      if (out.find_first_of(".eEni") == std::string::npos) out += ".0";
      return out;
    }
    default:
      return std::nullopt;
  }
}
