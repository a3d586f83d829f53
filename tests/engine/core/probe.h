#pragma once
// A component that writes each life-cycle call it receives into one shared journal, as
// "<id>.<call>", and can be told to throw in a given call. Used by the engine-core tests.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/support/engine_fixture.h"

namespace core_tests {

inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// The journal entries that contain `part` (e.g. ".Update"), in order.
inline std::vector<std::string> JournalWith(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& e : Journal()) {
    if (e.find(part) != std::string::npos) out.push_back(e);
  }
  return out;
}

class Probe : public engine::Component {
 public:
  explicit Probe(std::string id = "p", int order = 0) : id_(std::move(id)), order_(order) {}

  std::string throw_in;                  // the call that throws, if any
  std::function<void(Probe&)> on_awake;  // extra work inside a call
  std::function<void(Probe&)> on_start;
  std::function<void(Probe&)> on_update;
  std::function<void(Probe&)> on_disable;
  std::function<void(Probe&)> on_destroy;

  const std::string& Id() const { return id_; }

  void Awake() override { Note("Awake", on_awake); }
  void OnEnable() override { Note("OnEnable", nullptr); }
  void Start() override { Note("Start", on_start); }
  void FixedUpdate() override { Note("FixedUpdate", nullptr); }
  void Update() override { Note("Update", on_update); }
  void LateUpdate() override { Note("LateUpdate", nullptr); }
  void OnDisable() override { Note("OnDisable", on_disable); }
  void OnDestroy() override { Note("OnDestroy", on_destroy); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)", nullptr); }
  void OnApplicationFocus(bool focused) override { Note(focused ? "Focus(true)" : "Focus(false)", nullptr); }
  void OnApplicationQuit() override { Note("Quit", nullptr); }
  int ExecutionOrder() const override { return order_; }

 private:
  void Note(const std::string& call, const std::function<void(Probe&)>& extra) {
    Journal().push_back(id_ + "." + call);
    auto run = extra;  // a copy: the work may replace or clear itself
    if (run) run(*this);
    if (throw_in == call) throw std::runtime_error(id_ + " failed in " + call);
  }

  std::string id_;
  int order_;
};

class CoreTest : public testing_support::EngineTest {
 protected:
  CoreTest() { Journal().clear(); }
  ~CoreTest() override { Journal().clear(); }
};

using Calls = std::vector<std::string>;

}  // namespace core_tests
