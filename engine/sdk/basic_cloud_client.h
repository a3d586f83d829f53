#pragma once
// What the desktop client and the fake share: the switches, the value set (defaults,
// fetched, activated) and the delivery of every continuation through Dispatch. A subclass says
// how the dependency check and a fetch turn out.

#include <map>
#include <memory>
#include <string>

#include "engine/sdk/cloud_client.h"

namespace engine::sdk {

class BasicCloudClient : public CloudClient {
 public:
  BasicCloudClient();

  void CheckDependencies(std::function<void(DependencyStatus)> done) override;
  void SetCrashCollectionEnabled(bool on) override;
  bool IsCrashCollectionEnabled() const override;
  void SetAnalyticsCollectionEnabled(bool on) override;
  bool IsAnalyticsCollectionEnabled() const;
  std::shared_ptr<const CloudApp> DefaultApp() override;

  void SetDefaults(RemoteDefaults defaults, std::function<void()> done) override;
  void Fetch(std::chrono::seconds cache_age, std::function<void(TaskStatus)> done) override;
  FetchInfo LastFetchInfo() const override;
  void Activate(std::function<void(bool)> done) override;
  bool HasValue(const std::string& key) const override;
  std::int64_t LongValue(const std::string& key) const override;
  std::string StringValue(const std::string& key) const override;

 protected:
  struct FetchResult {
    TaskStatus task = TaskStatus::Completed;
    FetchInfo info;
    std::map<std::string, RemoteValue> values;  // stored for activation when the task completed
  };
  // Asked once per call, inside it; the outcome is delivered on a later frame.
  virtual DependencyStatus DependencyResult() = 0;
  virtual FetchResult FetchResultFor(std::chrono::seconds cache_age) = 0;
  virtual std::string AppName() const { return "default"; }

  struct State {
    bool crash_collection = false;
    bool analytics_collection = false;
    std::map<std::string, RemoteValue> defaults;
    std::map<std::string, RemoteValue> fetched;
    std::map<std::string, RemoteValue> active;
    bool has_fetched = false;
    FetchInfo last_fetch;
  };
  State& GetState() { return *state_; }
  const State& GetState() const { return *state_; }

 private:
  const RemoteValue* Find(const std::string& key) const;

  // Shared with the pending continuations, which drop out once the client is gone.
  std::shared_ptr<State> state_;
  std::shared_ptr<const CloudApp> app_;
};

}  // namespace engine::sdk
