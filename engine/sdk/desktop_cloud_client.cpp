/*
 * Answers a fetch from a JSON file on the local disk. The file is read synchronously inside the
 * fetch call, and the base class stores the returned result and runs the continuation on a later
 * frame. The requested cache age is ignored, so each fetch reads the file again.
 */
#include "engine/sdk/desktop_cloud_client.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine::sdk {

std::string DesktopCloudClient::RemoteConfigPath() {
  return (std::filesystem::path(Application::PersistentDataPath()) / kFileName).string();
}

BasicCloudClient::FetchResult DesktopCloudClient::FetchResultFor(std::chrono::seconds) {
  FetchResult result;
  const SystemTime now = std::chrono::system_clock::now();
  // Turns the success filled in below into a failure. The previous fetch time is kept, so a failed
  // attempt does not look like a fresh fetch.
  auto fail = [&](const std::string& why) {
    Log::Warning("Remote configuration: " + why + " The fetch fails; the values in force stay.");
    result.task = TaskStatus::Faulted;
    result.info.status = LastFetchStatus::Failure;
    result.info.failure_reason = FetchFailureReason::Error;
    result.info.fetch_time = GetState().last_fetch.fetch_time;
    result.values.clear();
    return result;
  };

  const std::string path = RemoteConfigPath();
  result.info.status = LastFetchStatus::Success;
  result.info.fetch_time = now;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return result;  // nothing set on this machine

  std::string error;
  std::optional<std::string> text = ReadWholeFile(path, &error);
  if (!text) return fail("cannot read " + path + " (" + error + ").");
  // With exceptions off, bad input yields a discarded value, which the next line tests.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail(path + " is not valid JSON.");
  if (!doc.is_object()) return fail(path + " must hold one JSON object of key to value.");
  for (const auto& [key, value] : doc.items()) {
    if (value.is_boolean()) {
      result.values[key] = value.get<bool>();
    } else if (value.is_number_integer()) {
      // An unsigned number above INT64_MAX would not fit the signed type, so it is kept as a
      // double; RemoteValueAsLong then clamps 9223372036854775808 to INT64_MAX.
      result.values[key] = value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                               ? RemoteValue(value.get<double>())
                               : RemoteValue(value.get<std::int64_t>());
    } else if (value.is_number()) {
      result.values[key] = value.get<double>();
    } else if (value.is_string()) {
      result.values[key] = value.get<std::string>();
    } else {
      // Null, arrays and objects become text: [1, 2] is stored as "[1,2]".
      result.values[key] = value.dump();
    }
  }
  return result;
}

}  // namespace engine::sdk
