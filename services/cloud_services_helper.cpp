/*
 * Brings up the cloud client through one asynchronous dependency check, whose callback does all
 * the rest. On success the ready state is stored first, then the host's callback runs, and the
 * remote configuration is checked last; on any other status only the callback and an error line
 * follow.
 */
#include "services/cloud_services_helper.h"

#include <string>

#include "engine/core/log.h"
#include "services/remote_config_info.h"

namespace {
// The host's whole start-up runs in the callback; an exception from it is logged and the
// start-up sequence of the cloud services still finishes.
void RunFinishCallback(const engine::Action& callback) {
  if (!callback) return;
  try {
    callback();
  } catch (...) {
    engine::Log::Exception(std::current_exception(), "cloud services start-up callback");
  }
}
}  // namespace

void CloudServicesHelper::InitCloudServices(engine::Action finishCallback) {
  using engine::sdk::DependencyStatus;
  engine::sdk::Cloud().CheckDependencies([finishCallback](DependencyStatus status) {
    if (status != DependencyStatus::Available) {
      // The host still starts without the cloud; the return below leaves bIsCloudServicesReady as
      // it was.
      RunFinishCallback(finishCallback);
      engine::Log::Error(std::string("Could not resolve all cloud services dependencies: ") +
                         engine::sdk::ToString(status) + ". Crash reports, analytics and the remote "
                         "configuration stay off for this run.");
      return;
    }
    engine::sdk::CloudClient& client = engine::sdk::Cloud();
    client.SetCrashCollectionEnabled(true);
    client.SetAnalyticsCollectionEnabled(true);
    engine::Log::Info("Cloud services initialized.");
    CloudServicesInstance.Get() = client.DefaultApp();
    bIsCloudServicesReady.Get() = true;
    RunFinishCallback(finishCallback);
    engine::Log::Info(std::string("Crash reporting enabled: ") + (engine::sdk::Cloud().IsCrashCollectionEnabled() ? "True" : "False"));
    // On mobile the defaults are registered and the fetch started only now, so code run inside the
    // callback can't count on either.
    RemoteConfigInfo::Instance()->CheckRemoteConfigData();
  });
}
