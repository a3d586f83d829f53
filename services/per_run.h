#pragma once
// A static value that starts afresh with each run of the engine (each engine made in this
// process): read or write it through Get(). The app has one run; tests make one per test.

#include <cstdint>
#include <utility>

#include "engine/core/engine.h"

template <class T>
class PerRun {
 public:
  explicit PerRun(T initial) : initial_(initial), value_(std::move(initial)) {}

  T& Get() {
    const std::uint64_t epoch = engine::Engine::Epoch();
    if (epoch_ != epoch) {
      value_ = initial_;
      epoch_ = epoch;
    }
    return value_;
  }

 private:
  T initial_;
  T value_;
  std::uint64_t epoch_ = 0;
};
