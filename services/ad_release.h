#pragma once
// Destroys an ad or banner view through the SDK and lets it go. The holder is cleared first, so
// code run from the SDK's Destroy (or from a handler of the ad's own event, which may be the
// caller) sees it gone.

#include <exception>
#include <memory>

#include "engine/core/log.h"

template <class Ad>
void ReleaseAd(std::unique_ptr<Ad>& holder) {
  if (!holder) return;
  std::unique_ptr<Ad> gone = std::move(holder);
  gone->Destroy();
}

// Runs a caller's callback; an exception from it is logged, so the controller's own bookkeeping
// after the call (retries, releasing a closed ad) still happens.
template <class F>
void RunCallerCallback(const char* what, F&& call) {
  try {
    call();
  } catch (...) {
    engine::Log::Exception(std::current_exception(), what);
  }
}
