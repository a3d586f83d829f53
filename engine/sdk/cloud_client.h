#pragma once
// The cloud-services client: a dependency check, crash-report and analytics switches, and the
// remote configuration (defaults, fetch, activation, values by key).
//
// Every call that finishes later hands its continuation to engine::sdk::Dispatch, so it runs on
// the main thread on a later frame, never inside the call.
//
// Values: the registered defaults and the activated values form one set by key (an activated
// value hides the default of the same key). A fetch only stores what the cloud sent; Activate
// makes it visible. Keys are compared exactly, case included.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine::sdk {

enum class DependencyStatus { Available, Missing, Disabled, UpdateRequired, Unavailable };
const char* ToString(DependencyStatus s);

// How an asynchronous task ended.
enum class TaskStatus { Completed, Cancelled, Faulted };

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };

using SystemTime = std::chrono::system_clock::time_point;

struct FetchInfo {
  LastFetchStatus status = LastFetchStatus::Pending;
  FetchFailureReason failure_reason = FetchFailureReason::Invalid;  // meaningful after a failure
  SystemTime fetch_time{};          // when the last fetch happened
  SystemTime throttled_end_time{};  // until when fetching is throttled
};

// A remote value or default. Reading converts: a number as text is its decimal form, text as a
// number is parsed (0 when it is not a number), a bool reads as 0/1 and "true"/"false".
using RemoteValue = std::variant<bool, std::int64_t, double, std::string>;
using RemoteDefaults = std::vector<std::pair<std::string, RemoteValue>>;  // in registration order

std::int64_t RemoteValueAsLong(const RemoteValue& v);
std::string RemoteValueAsString(const RemoteValue& v);

// The client's default application object.
struct CloudApp {
  std::string name;
};

class CloudClient {
 public:
  virtual ~CloudClient() = default;

  // Checks (and where possible fixes) what the client needs; `done` gets the outcome.
  virtual void CheckDependencies(std::function<void(DependencyStatus)> done) = 0;

  virtual void SetCrashCollectionEnabled(bool on) = 0;
  virtual bool IsCrashCollectionEnabled() const = 0;
  virtual void SetAnalyticsCollectionEnabled(bool on) = 0;
  virtual std::shared_ptr<const CloudApp> DefaultApp() = 0;

  // Remote configuration.
  virtual void SetDefaults(RemoteDefaults defaults, std::function<void()> done) = 0;
  // Fetches from the cloud unless the cached values are younger than `cache_age` (zero: always).
  virtual void Fetch(std::chrono::seconds cache_age, std::function<void(TaskStatus)> done) = 0;
  virtual FetchInfo LastFetchInfo() const = 0;
  // Makes the fetched values visible; `done` gets whether anything was activated.
  virtual void Activate(std::function<void(bool)> done) = 0;
  // Whether the set of known values (activated values and registered defaults) has `key`.
  virtual bool HasValue(const std::string& key) const = 0;
  virtual std::int64_t LongValue(const std::string& key) const = 0;    // 0 when unknown
  virtual std::string StringValue(const std::string& key) const = 0;   // "" when unknown
};

// The client in use: the one set last, or the desktop client when none was set.
CloudClient& Cloud();
// Replaces the client in use (null: back to the desktop client). Tests install a fake here.
void SetCloudClient(std::unique_ptr<CloudClient> client);

}  // namespace engine::sdk
