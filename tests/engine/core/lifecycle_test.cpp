#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {
std::vector<std::string>* g_calls = nullptr;
struct Recorder : Component {
  std::vector<std::string>*& calls = g_calls;
  void Awake() override { calls->push_back("Awake"); }
  void OnEnable() override { calls->push_back("OnEnable"); }
  void Start() override { calls->push_back("Start"); }
  void Update() override { calls->push_back("Update"); }
};
}  // namespace

class LifecycleTest : public testing_support::EngineTest {};

TEST_F(LifecycleTest, BasicOrder) {
  std::vector<std::string> calls;
  g_calls = &calls;
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable"}));
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update"}));
}
