// Cloud start-up: the order of its steps around the host's callback, and the single callback on
// success and on failure.

#include <gtest/gtest.h>

#include <stdexcept>

#include "services/cloud_services_helper.h"
#include "services/remote_config_info.h"
#include "tests/services/services_fixture.h"

using engine::sdk::DependencyStatus;

// Runs the cloud start-up against the fake client and takes a snapshot of its state from inside
// the host's callback, so that each step can be placed before or after that call.
class CloudStartUpTest : public services_tests::ServicesTest {
 protected:
  struct Seen {
    int calls = 0;
    bool ready = false;
    bool crash_reports = false;
    bool analytics = false;
    // Starts at -1 so that a callback that never ran cannot be mistaken for one that saw no
    // registrations.
    int registrations = -1;
    std::size_t log_lines = 0;
  };
  // The values are read while the callback runs, since afterwards the start-up moves on and
  // changes them. The action holds this, so it must not be called once the fixture is gone.
  engine::Action Recorder() {
    return [this] {
      ++seen_.calls;
      seen_.ready = CloudServicesHelper::bIsCloudServicesReady.Get();
      seen_.crash_reports = cloud_->IsCrashCollectionEnabled();
      seen_.analytics = cloud_->IsAnalyticsCollectionEnabled();
      seen_.registrations = cloud_->default_registrations;
      seen_.log_lines = log_.Entries().size();
    };
  }
  Seen seen_;
};

TEST_F(CloudStartUpTest, SuccessRunsTheCallbackOnceBeforeTheRemoteConfigurationIsSetUp) {
  OnAndroid();
  CloudServicesHelper::InitCloudServices(Recorder());
  EXPECT_EQ(seen_.calls, 0);  // returns at once
  Frame();
  ASSERT_EQ(seen_.calls, 1);
  EXPECT_TRUE(seen_.ready);
  EXPECT_TRUE(seen_.crash_reports);
  EXPECT_TRUE(seen_.analytics);
  EXPECT_EQ(seen_.registrations, 0);  // the host's start-up runs before any default is registered
  // log_lines is the number of entries when the callback ran, so a line with a smaller index was
  // written before it, and one with an equal or larger index after it.
  EXPECT_LT(LogIndex("Cloud services initialized."), seen_.log_lines);
  EXPECT_GE(LogIndex("Crash reporting enabled: True"), seen_.log_lines);
  EXPECT_NE(CloudServicesHelper::CloudServicesInstance.Get(), nullptr);
  EXPECT_EQ(cloud_->default_registrations, 1);  // asked for right after the callback returned

  Frame();  // registration finished: the fetch starts, always from the server
  ASSERT_EQ(cloud_->fetches, 1);
  EXPECT_EQ(cloud_->fetch_cache_ages[0].count(), 0);
  Frames(2);  // fetch completed, then activated
  EXPECT_TRUE(log_.Contains("Fetch completed successfully!"));
  EXPECT_TRUE(log_.Contains("Remote data loaded and ready (last fetch time "));
  Frames(5);
  // The later steps and the extra frames must not call the host again.
  EXPECT_EQ(seen_.calls, 1);
  EXPECT_EQ(cloud_->dependency_checks, 1);
}

TEST_F(CloudStartUpTest, FailureRunsTheCallbackOnceThenLogsTheErrorAndSetsUpNothing) {
  OnAndroid();
  // The dependency check is the first gate: with this status neither collection is switched on and
  // no default is registered.
  cloud_->dependency_status = DependencyStatus::Missing;
  CloudServicesHelper::InitCloudServices(Recorder());
  Frames(4);
  ASSERT_EQ(seen_.calls, 1);
  EXPECT_FALSE(seen_.ready);
  EXPECT_FALSE(CloudServicesHelper::bIsCloudServicesReady.Get());
  EXPECT_EQ(CloudServicesHelper::CloudServicesInstance.Get(), nullptr);
  const std::size_t error = LogIndex("Could not resolve all cloud services dependencies: Missing");
  // npos is the largest size_t, so without this check a missing line would pass the comparison
  // below.
  ASSERT_NE(error, std::string::npos);
  EXPECT_GE(error, seen_.log_lines);  // the error line comes after the callback
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
  EXPECT_FALSE(cloud_->IsCrashCollectionEnabled());
  EXPECT_FALSE(cloud_->IsAnalyticsCollectionEnabled());
  EXPECT_EQ(cloud_->default_registrations, 0);
  EXPECT_EQ(cloud_->fetches, 0);
  // 100 is the getter's own fallback. The registered default is 200, so this also shows that
  // nothing was registered.
  EXPECT_EQ(RemoteConfigInfo::Instance()->GetOnlineWinReward(), 100);
}

TEST_F(CloudStartUpTest, WithoutACallbackOrOffMobileTheStartUpStillCompletes) {
  // OnAndroid is not called here, so the run counts as desktop: the start-up becomes ready and
  // enables crash reporting, but leaves out the remote configuration.
  CloudServicesHelper::InitCloudServices();
  Frames(3);
  EXPECT_TRUE(CloudServicesHelper::bIsCloudServicesReady.Get());
  EXPECT_TRUE(log_.Contains("Crash reporting enabled: True"));
  EXPECT_EQ(cloud_->default_registrations, 0);  // a desktop player registers nothing
}

TEST_F(CloudStartUpTest, AThrowingCallbackIsLoggedAndTheStartUpGoesOn) {
  OnAndroid();
  // The exception must stop at the call of the host's action. If it got further, the steps that
  // follow the callback, crash reporting and the registration of defaults, would be lost.
  CloudServicesHelper::InitCloudServices([] { throw std::runtime_error("host start-up broke"); });
  Frame();
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Exception, "host start-up broke"));
  EXPECT_TRUE(log_.Contains("Crash reporting enabled: True"));
  EXPECT_EQ(cloud_->default_registrations, 1);
}

TEST_F(CloudStartUpTest, TheReadyStateBelongsToOneRun) {
  CloudServicesHelper::InitCloudServices();
  Frame();
  ASSERT_TRUE(CloudServicesHelper::bIsCloudServicesReady.Get());
  // The ready flag and the instance are static but tied to a run. After a restart both must read
  // as unset until the start-up is done again.
  Restart();
  EXPECT_FALSE(CloudServicesHelper::bIsCloudServicesReady.Get());
  EXPECT_EQ(CloudServicesHelper::CloudServicesInstance.Get(), nullptr);
}
