#pragma once
// A fresh engine per test with the fake cloud client and the fake ad SDK installed, and small
// helpers over the captured log.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/application.h"
#include "engine/reflect/value.h"
#include "engine/sdk/dispatch.h"
#include "engine/sdk/fake_ad_sdk.h"
#include "engine/sdk/fake_cloud_client.h"
#include "tests/support/engine_fixture.h"

namespace services_tests {

class ServicesTest : public testing_support::EngineTest {
 protected:
  ServicesTest() {
    auto cloud = std::make_unique<engine::sdk::FakeCloudClient>();
    cloud_ = cloud.get();
    engine::sdk::SetCloudClient(std::move(cloud));
    auto ads = std::make_unique<engine::sdk::FakeAdSdk>();
    ads_ = ads.get();
    engine::sdk::SetAdSdk(std::move(ads));
  }
  ~ServicesTest() override {
    engine_.reset();  // the controllers go while their SDK is still installed
    engine::sdk::SetCloudClient(nullptr);
    engine::sdk::SetAdSdk(nullptr);
  }

  void OnAndroid() { engine::Application::SetPlatform(engine::RuntimePlatform::Android); }
  void BackToForeground() {
    engine_->SetPaused(true);
    engine_->SetPaused(false);
    Frame();
  }

  // Runs `f` inside the next frame (in its Update phase), so that a Destroy it asks for takes
  // effect at the end of that frame, before anything the SDK answers on the frame after.
  void InNextFrame(std::function<void()> f) {
    engine::sdk::Dispatch(std::move(f));
    Frame();
  }

  // The index of the first log line that contains `text`, or npos.
  std::size_t LogIndex(std::string_view text) const {
    auto entries = log_.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].message.find(text) != std::string::npos) return i;
    }
    return std::string::npos;
  }
  std::size_t LogCount(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& e : log_.Entries()) n += e.message.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  engine::sdk::FakeCloudClient* cloud_ = nullptr;
  engine::sdk::FakeAdSdk* ads_ = nullptr;
};

// A script function: records the arguments of each call.
class ScriptFunction : public engine::DynamicFunction {
 public:
  engine::Value Call(std::span<const engine::Value> args) override {
    calls.emplace_back(args.begin(), args.end());
    return {};
  }
  std::vector<std::vector<engine::Value>> calls;
};

}  // namespace services_tests
