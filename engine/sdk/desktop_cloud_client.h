#pragma once
// The cloud client used when the app runs on this machine. The dependency check succeeds; a fetch
// reads the remote values from "remote_config.json" in the persistent data folder when that file
// exists (a JSON object: key to number, text or bool; any other JSON value is kept as its JSON
// text), and completes with no values when it does not. A file that cannot be read or parsed
// makes the fetch fail (task faulted, last fetch a failure for an error) with a warning.

#include <string>

#include "engine/sdk/basic_cloud_client.h"

namespace engine::sdk {

class DesktopCloudClient : public BasicCloudClient {
 public:
  static constexpr const char* kFileName = "remote_config.json";

  // The file a fetch reads: the persistent data folder of the running engine and kFileName.
  static std::string RemoteConfigPath();

 protected:
  DependencyStatus DependencyResult() override { return DependencyStatus::Available; }
  FetchResult FetchResultFor(std::chrono::seconds cache_age) override;
};

}  // namespace engine::sdk
