/*
 * Records what is asked and answers with the scripted fields as they stand at that moment, leaving
 * the rest of the handling to BasicCloudClient.
 */
#include "engine/sdk/fake_cloud_client.h"

namespace engine::sdk {

void FakeCloudClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
  ++dependency_checks;
  BasicCloudClient::CheckDependencies(std::move(done));
}

void FakeCloudClient::SetDefaults(RemoteDefaults defaults, std::function<void()> done) {
  ++default_registrations;
  // Copied before the base call below, which moves `defaults` away.
  last_defaults = defaults;
  BasicCloudClient::SetDefaults(std::move(defaults), std::move(done));
}

BasicCloudClient::FetchResult FakeCloudClient::FetchResultFor(std::chrono::seconds cache_age) {
  ++fetches;
  fetch_cache_ages.push_back(cache_age);
  FetchResult result;
  result.task = fetch_task;
  result.info = fetch_info;
  result.values = remote_values;
  return result;
}

}  // namespace engine::sdk
