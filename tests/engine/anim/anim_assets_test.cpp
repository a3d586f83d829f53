// Controllers, clips and particle settings as assets: from the resources folder, from bundles
// made by the bundle builder, and referenced by scene files.

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/anim/particle_system.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace {

using namespace engine;
using testing_support::WriteFile;

// The clip is named by its path under the resources root instead of being written inline. No
// default state is given, and the scene test below relies on Hidden, the first one, being current.
constexpr const char* kToast = R"({"type": "AnimatorController",
  "parameters": [{"name": "show", "type": "bool"}],
  "states": [{"name": "Hidden"}, {"name": "Shown", "clip": "Anim/toast_in"}],
  "transitions": [{"from": "Hidden", "to": "Shown", "conditions": [{"parameter": "show"}]}]})";
// Local y rises from -100 to 0 in half a second, so it is -50 after 0.25 s.
constexpr const char* kClip = R"({"type": "AnimationClip", "length": 0.5,
  "curves": [{"property": "localPosition", "keys": [[0, 0, -100, 0], [0.5, 0, 0, 0]]}]})";
constexpr const char* kStars = R"({"type": "ParticleSystemSettings", "duration": 1, "looping": false,
  "playOnAwake": false, "startLifetime": 0.75})";

class AnimAssetsTest : public testing_support::EngineTest {
 protected:
  // The same tree serves as a resources root and as the input of the bundle builder. The clip's
  // place under root must match the "Anim/toast_in" that kToast refers to.
  void WriteSources(const std::filesystem::path& root) {
    WriteFile(root / "Anim/toast.asset", kToast);
    WriteFile(root / "Anim/toast_in.asset", kClip);
    WriteFile(root / "Fx/stars.asset", kStars);
  }
};

TEST_F(AnimAssetsTest, ResourcesLoadEachKindAndStatesFindTheirClips) {
  WriteSources(dir_.Path() / "res");
  // The root must be set before the first load. Asset paths are relative to it and leave out the
  // ".asset" ending.
  Resources::SetRoot((dir_.Path() / "res").string());
  auto* controller = Resources::Load<AnimatorController>("Anim/toast");
  ASSERT_TRUE(controller);
  auto* clip = Resources::Load<AnimationClip>("Anim/toast_in");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
  auto* stars = Resources::Load<ParticleSystemSettings>("Fx/stars");
  ASSERT_TRUE(stars);
  EXPECT_FLOAT_EQ(stars->settings.startLifetime, 0.75f);

  auto* go = GameObject::Create("Toast");
  auto* animator = go->AddComponent<Animator>();
  animator->controller = controller;
  animator->SetBool("show", true);
  // This frame only takes the transition: Shown starts at time 0 whatever the frame's length, so
  // the position is that of the first key.
  Frame(0.25);
  EXPECT_EQ(animator->CurrentStateName(), "Shown");
  // Shown states no length of its own, so 0.5 comes from the clip, which shows that the reference
  // was resolved.
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).length, 0.5f);
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{0, -100, 0}));
  Frame(0.25);
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{0, -50, 0}));
}

TEST_F(AnimAssetsTest, BundlesCarryDataAssetsAndRefuseBadOnes) {
  auto src = dir_.Path() / "src";
  WriteSources(src);
  std::string error;
  ASSERT_TRUE(BuildBundle(src, dir_.Path() / "anim.ab", &error)) << error;
  AssetBundle* bundle = AssetBundle::LoadFromFile((dir_.Path() / "anim.ab").string());
  ASSERT_TRUE(bundle);
  // In a bundle the assets are found by file name without the folder, and with or without the
  // ending.
  EXPECT_TRUE(bundle->LoadAsset<AnimatorController>("toast"));
  EXPECT_TRUE(bundle->LoadAsset<AnimationClip>("toast_in.asset"));
  EXPECT_TRUE(bundle->LoadAsset<ParticleSystemSettings>("stars"));
  EXPECT_FALSE(bundle->LoadAsset<AnimationClip>("toast")) << "found by name and kind";

  // The good sources are still in the folder, yet one file without a "type" fails the whole build.
  // The error must name both the file and the missing key.
  WriteFile(src / "broken.asset", R"({"length": 2})");
  EXPECT_FALSE(BuildBundle(src, dir_.Path() / "bad.ab", &error));
  EXPECT_NE(error.find("broken.asset"), std::string::npos);
  EXPECT_NE(error.find("\"type\""), std::string::npos);

  // This file has a valid type but a length that is text, so it is the reading of the clip that
  // must refuse it.
  WriteFile(dir_.Path() / "res/Anim/bad.asset", R"({"type": "AnimationClip", "length": "long"})");
  Resources::SetRoot((dir_.Path() / "res").string());
  // Cleared so that the message found below can only come from this load.
  log_.Clear();
  // No type is asked for here: the kind comes from the file's own "type". A failed load gives null
  // and logs the reason.
  EXPECT_FALSE(Resources::Load("Anim/bad"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "\"length\" is a number of seconds"));
}

TEST_F(AnimAssetsTest, SceneFilesSetControllersAndParticleSettings) {
  WriteSources(dir_.Path() / "res");
  Resources::SetRoot((dir_.Path() / "res").string());
  // Particle settings are given in two ways: Stars refers to a settings asset, while Burst writes
  // them inline under "main".
  WriteFile(dir_.Path() / "scene.json", R"({"version": 1, "objects": [
    {"name": "Toast", "components": [
      {"type": "Animator", "fields": {"controller": {"asset": "Anim/toast"}, "speed": 2}}]},
    {"name": "Stars", "components": [
      {"type": "ParticleSystem", "fields": {"settings": {"asset": "Fx/stars"}}},
      {"type": "ParticleSystemRenderer", "fields": {"sortingLayerName": "Fx", "sortingOrder": 3}}]},
    {"name": "Burst", "components": [
      {"type": "ParticleSystem", "fields": {"main": {"duration": 0.5, "playOnAwake": false,
                                                      "bursts": [{"time": 0, "count": 30}]}}}]}
  ]})");
  LoadSceneFile((dir_.Path() / "scene.json").string());
  auto* toast = GameObject::Find("Toast")->GetComponent<Animator>();
  ASSERT_TRUE(toast && toast->GetController());
  EXPECT_FLOAT_EQ(toast->speed, 2);
  // No frame has run yet, so the default state can already be read straight after the scene is
  // loaded.
  EXPECT_EQ(toast->CurrentStateName(), "Hidden");
  auto* stars = GameObject::Find("Stars");
  EXPECT_FLOAT_EQ(stars->GetComponent<ParticleSystem>()->StartLifetime(), 0.75f);
  // The settings asset has playOnAwake false, and that must hold for a system made by a scene file
  // too.
  EXPECT_FALSE(stars->GetComponent<ParticleSystem>()->IsPlaying());
  // Asking for the base type Renderer finds the ParticleSystemRenderer.
  EXPECT_EQ(stars->GetComponent<Renderer>()->SortingOrder(), 3);
  EXPECT_EQ(stars->GetComponent<Renderer>()->SortingLayerName(), "Fx");
  auto* burst = GameObject::Find("Burst")->GetComponent<ParticleSystem>();
  EXPECT_FLOAT_EQ(burst->Duration(), 0.5f);
  // Burst does not play on awake, so it is started by hand. One frame then emits the burst at time
  // 0, and the count must be exactly its 30 particles.
  burst->Play();
  Frame();
  EXPECT_EQ(burst->ParticleCount(), 30);
}

}  // namespace
