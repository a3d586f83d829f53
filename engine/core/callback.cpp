#include "engine/core/callback.h"

namespace engine {

CallbackIdentity CallbackIdentity::Unique() {
  static std::atomic<std::uintptr_t> next{1};
  CallbackIdentity id;
  id.function[0] = next.fetch_add(1, std::memory_order_relaxed);
  id.function[1] = 2;  // keeps unique identities apart from free functions and dynamic ones
  return id;
}

}  // namespace engine
