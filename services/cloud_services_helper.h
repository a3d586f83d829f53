#pragma once
// Starts the cloud services before the host's start-up states run: the client's dependency
// check, then crash reporting, analytics and the remote configuration. The host's callback runs
// on success and on failure alike, exactly once, on a later frame.

#include <memory>

#include "engine/core/callback.h"
#include "engine/sdk/cloud_client.h"
#include "services/per_run.h"

class CloudServicesHelper {
 public:
  // The client's default application object, stored when the dependency check succeeds.
  static inline PerRun<std::shared_ptr<const engine::sdk::CloudApp>> CloudServicesInstance{nullptr};
  // Set when the dependency check succeeds, before the callback runs.
  static inline PerRun<bool> bIsCloudServicesReady{false};

  // Starts the dependency check and returns at once. `finishCallback` may be empty.
  static void InitCloudServices(engine::Action finishCallback = {});
};
