#pragma once
// State of a static class that lives for one run of the app: made on first use while an engine
// runs, dropped when that engine quits, and made anew on the first use under a later engine
// (each test makes its own engine).

#include <cstdint>
#include <memory>

#include "engine/core/application.h"
#include "engine/core/engine.h"

namespace content_detail {

template <class S>
S& PerRun() {
  static std::unique_ptr<S> state;
  static std::uint64_t epoch = 0;
  const std::uint64_t now = engine::Engine::Epoch();
  if (!state || epoch != now) {
    state.reset();  // the old run's state goes first
    state = std::make_unique<S>();
    epoch = now;
    if (engine::Engine* e = engine::Engine::Current(); e && !e->IsShutDown()) {
      engine::Application::Quitting().Add([] { state.reset(); });
    }
  }
  return *state;
}

}  // namespace content_detail
