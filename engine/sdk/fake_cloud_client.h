#pragma once
// A cloud client that tests script: set the outcomes before the calls, step a frame, and read
// what was asked. Outcomes are delivered on the next frame, as with any client.

#include <map>
#include <string>
#include <vector>

#include "engine/sdk/basic_cloud_client.h"

namespace engine::sdk {

class FakeCloudClient : public BasicCloudClient {
 public:
  // What the next dependency checks report.
  DependencyStatus dependency_status = DependencyStatus::Available;

  // How every following fetch turns out, until changed. `values` reach the client when the task
  // completes with a successful last fetch, and become visible on activation.
  TaskStatus fetch_task = TaskStatus::Completed;
  FetchInfo fetch_info{LastFetchStatus::Success};
  std::map<std::string, RemoteValue> remote_values;

  // What was asked.
  int dependency_checks = 0;
  int fetches = 0;
  std::vector<std::chrono::seconds> fetch_cache_ages;
  int default_registrations = 0;
  RemoteDefaults last_defaults;  // as handed over, in order

  void CheckDependencies(std::function<void(DependencyStatus)> done) override;
  void SetDefaults(RemoteDefaults defaults, std::function<void()> done) override;

 protected:
  DependencyStatus DependencyResult() override { return dependency_status; }
  FetchResult FetchResultFor(std::chrono::seconds cache_age) override;
};

}  // namespace engine::sdk
