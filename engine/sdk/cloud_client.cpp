/*
 * Converts remote values to numbers and text, holds the one client in use, and implements what the
 * client's subclasses share. Calls that take a continuation post a lambda through Dispatch with
 * only a weak reference to the state, so work still queued when the client is destroyed does
 * nothing. Values pass through three maps: a successful fetch fills the fetched one, activation
 * moves it into the active one, and lookups try active before defaults. Each step takes effect
 * when its lambda runs, not when the call returns.
 */
#include "engine/sdk/cloud_client.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/sdk/basic_cloud_client.h"
#include "engine/sdk/desktop_cloud_client.h"
#include "engine/sdk/dispatch.h"

namespace engine::sdk {

const char* ToString(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::Missing: return "Missing";
    case DependencyStatus::Disabled: return "Disabled";
    case DependencyStatus::UpdateRequired: return "UpdateRequired";
    case DependencyStatus::Unavailable: return "Unavailable";
  }
  return "Unknown";
}

namespace {
// Casting a double outside the target range is undefined, so NaN becomes 0 and both ends saturate
// first. The upper bound is 2^63, one more than the largest int64, hence >= and not >. In range,
// the cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
std::int64_t Clamp(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}
}  // namespace

std::int64_t RemoteValueAsLong(const RemoteValue& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return Clamp(*d);
  const std::string& s = std::get<std::string>(v);
  std::size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return 0;
  std::size_t end = s.find_last_not_of(" \t\r\n") + 1;
  const char* first = s.data() + begin;
  const char* last = s.data() + end;
  // from_chars takes a leading minus but no plus, so the plus is skipped here.
  if (*first == '+') ++first;
  std::int64_t out = 0;
  auto [p, ec] = std::from_chars(first, last, out);
  // The whole text must be used up. "1e3" stops at the e and goes on to the double parse, which
  // gives 1000; "12abc" fails both and gives 0. An integer too large for int64 also falls through
  // and is then clamped.
  if (ec == std::errc() && p == last) return out;
  double d = 0;
  auto [pd, ecd] = std::from_chars(first, last, d);
  if (ecd == std::errc() && pd == last) return Clamp(d);
  return 0;
}

std::string RemoteValueAsString(const RemoteValue& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    std::ostringstream out;
    // Seventeen significant digits let any double be read back unchanged: 0.5 prints as 0.5, but
    // 0.1 as 0.10000000000000001.
    out.precision(17);
    out << *d;
    return out.str();
  }
  return std::get<std::string>(v);
}

// ---------------------------------------------------------------------------------------------
// The registry

namespace {
std::unique_ptr<CloudClient>& Slot() {
  static std::unique_ptr<CloudClient> client;
  return client;
}
}  // namespace

CloudClient& Cloud() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<DesktopCloudClient>();
  return *slot;
}

// The old client is destroyed here, so references obtained earlier from Cloud() must not be used
// afterwards.
void SetCloudClient(std::unique_ptr<CloudClient> client) { Slot() = std::move(client); }

// ---------------------------------------------------------------------------------------------
// BasicCloudClient

BasicCloudClient::BasicCloudClient() : state_(std::make_shared<State>()) {}

void BasicCloudClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
  DependencyStatus status = DependencyResult();
  std::weak_ptr<State> alive = state_;
  Dispatch([alive, status, done = std::move(done)] {
    if (!alive.expired() && done) done(status);
  });
}

void BasicCloudClient::SetCrashCollectionEnabled(bool on) { state_->crash_collection = on; }
bool BasicCloudClient::IsCrashCollectionEnabled() const { return state_->crash_collection; }
void BasicCloudClient::SetAnalyticsCollectionEnabled(bool on) { state_->analytics_collection = on; }
bool BasicCloudClient::IsAnalyticsCollectionEnabled() const { return state_->analytics_collection; }

std::shared_ptr<const CloudApp> BasicCloudClient::DefaultApp() {
  // AppName is virtual and a constructor would not reach an override, so the object is made on the
  // first request and then reused.
  if (!app_) app_ = std::make_shared<const CloudApp>(CloudApp{AppName()});
  return app_;
}

void BasicCloudClient::SetDefaults(RemoteDefaults defaults, std::function<void()> done) {
  std::weak_ptr<State> weak = state_;
  Dispatch([weak, defaults = std::move(defaults), done = std::move(done)] {
    auto state = weak.lock();
    if (!state) return;
    // The new list replaces the old defaults as a whole. When a key occurs twice, the later entry
    // wins.
    state->defaults.clear();
    for (const auto& [key, value] : defaults) state->defaults[key] = value;
    if (done) done();
  });
}

void BasicCloudClient::Fetch(std::chrono::seconds cache_age, std::function<void(TaskStatus)> done) {
  FetchResult result = FetchResultFor(cache_age);
  std::weak_ptr<State> weak = state_;
  Dispatch([weak, result = std::move(result), done = std::move(done)] {
    // Locking keeps the state alive to the end of the lambda, even if done replaces the client.
    auto state = weak.lock();
    if (!state) return;
    state->last_fetch = result.info;
    // A failed fetch leaves values from an earlier one waiting. A success without values still
    // counts, so activating it empties the active set.
    if (result.task == TaskStatus::Completed && result.info.status == LastFetchStatus::Success) {
      state->fetched = result.values;
      state->has_fetched = true;
    }
    if (done) done(result.task);
  });
}

FetchInfo BasicCloudClient::LastFetchInfo() const { return state_->last_fetch; }

void BasicCloudClient::Activate(std::function<void(bool)> done) {
  std::weak_ptr<State> weak = state_;
  Dispatch([weak, done = std::move(done)] {
    auto state = weak.lock();
    if (!state) return;
    bool activated = state->has_fetched;
    if (activated) {
      // The active set is replaced, not merged: a key absent from the new fetch falls back to its
      // default. A moved-from map has unspecified contents, hence the clear.
      state->active = std::move(state->fetched);
      state->fetched.clear();
      state->has_fetched = false;
    }
    if (done) done(activated);
  });
}

// The pointer goes into a map of the state, so use it before anything changes the maps.
const RemoteValue* BasicCloudClient::Find(const std::string& key) const {
  if (auto it = state_->active.find(key); it != state_->active.end()) return &it->second;
  if (auto it = state_->defaults.find(key); it != state_->defaults.end()) return &it->second;
  return nullptr;
}

bool BasicCloudClient::HasValue(const std::string& key) const { return Find(key) != nullptr; }

std::int64_t BasicCloudClient::LongValue(const std::string& key) const {
  const RemoteValue* v = Find(key);
  return v ? RemoteValueAsLong(*v) : 0;
}

std::string BasicCloudClient::StringValue(const std::string& key) const {
  const RemoteValue* v = Find(key);
  return v ? RemoteValueAsString(*v) : std::string();
}

}  // namespace engine::sdk
