#pragma once
// Destroys an ad or banner view through the SDK and lets it go. The holder is cleared first, so
// code run from the SDK's Destroy (or from a handler of the ad's own event, which may be the
// caller) sees it gone.

#include <exception>
#include <memory>
#include <vector>

#include "engine/core/log.h"

template <class Ad>
void ReleaseAd(std::unique_ptr<Ad>& holder) {
  if (!holder) return;
  std::unique_ptr<Ad> gone = std::move(holder);
  gone->Destroy();
}

// Destroys the ad `which` of a list of ads on screen (nothing when it is not there).
template <class Ad>
void ReleaseAdIn(std::vector<std::unique_ptr<Ad>>& list, const Ad* which) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() != which) continue;
    std::unique_ptr<Ad> gone = std::move(*it);
    list.erase(it);
    gone->Destroy();
    return;
  }
}

template <class Ad>
void ReleaseAll(std::vector<std::unique_ptr<Ad>>& list) {
  std::vector<std::unique_ptr<Ad>> gone = std::move(list);
  list.clear();
  for (auto& ad : gone) ReleaseAd(ad);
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
