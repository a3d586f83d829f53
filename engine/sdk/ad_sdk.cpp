/*
 * Keeps the one ad SDK in use and turns engine pause events into app-state notifications.
 * AppStateChanged subscribes a relay once per engine run, and the relay's handler defers each
 * change through Dispatch before invoking the listeners.
 */
#include "engine/sdk/ad_sdk.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/sdk/desktop_ad_sdk.h"
#include "engine/sdk/dispatch.h"

namespace engine::sdk {

std::string AdError::ToString() const { return "code " + std::to_string(code) + ": " + message; }

struct AdSdk::Relay {
  Event<AppState> event;
  std::uint64_t epoch = 0;  // the engine run whose pause event feeds it
  Callback<void(bool)> pause_handler;
};

AdSdk::AdSdk() : relay_(std::make_shared<Relay>()) {}

AdSdk::~AdSdk() {
  // Unsubscribes only within the run that was subscribed to; a later run never received this
  // handler.
  if (relay_->pause_handler && relay_->epoch == Engine::Epoch() && Engine::Current()) {
    Application::PauseChanged().Remove(relay_->pause_handler);
  }
}

Event<AppState>& AdSdk::AppStateChanged() {
  if (Engine::Current() && relay_->epoch != Engine::Epoch()) {
    // A new run: handlers of the previous one are gone with their objects.
    relay_->event.Clear();
    relay_->epoch = Engine::Epoch();
    // A strong capture would form a cycle, since the relay stores this handler. The weak one also
    // lets a queued notification lapse once the SDK is destroyed.
    std::weak_ptr<Relay> weak = relay_;
    relay_->pause_handler = Callback<void(bool)>([weak](bool paused) {
      const AppState state = paused ? AppState::Background : AppState::Foreground;
      Dispatch([weak, state] {
        if (auto relay = weak.lock()) {
          Event<AppState> handlers = relay->event;
          handlers.Invoke(state);
        }
      });
    });
    Application::PauseChanged().Add(relay_->pause_handler);
  }
  return relay_->event;
}

namespace {
std::unique_ptr<AdSdk>& Slot() {
  static std::unique_ptr<AdSdk> sdk;
  return sdk;
}
}  // namespace

AdSdk& Ads() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<DesktopAdSdk>();
  return *slot;
}

// Destroys the previous SDK, so references obtained earlier from Ads() become invalid.
void SetAdSdk(std::unique_ptr<AdSdk> sdk) { Slot() = std::move(sdk); }

}  // namespace engine::sdk
