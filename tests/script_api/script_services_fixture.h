#pragma once
// An engine with the app's shipped content: the bundles made from data/bundles and the shipped
// manifest in the packaged folder, bundle mode on, the resources of data/resources, and the main
// scene from data/scenes.

#include <filesystem>
#include <string>

#include "content/resource_manager.h"
#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/scene.h"
#include "tests/support/engine_fixture.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace script_api_test {

namespace fs = std::filesystem;

inline fs::path SourceRoot() { return fs::path(SCRIPT_API_SOURCE_ROOT); }

class ShippedContentTest : public testing_support::EngineTest {
 protected:
  ShippedContentTest() {
    wait_for_background_work_ = true;
    ResourceManager::useBundleMode = true;
    // The main scene's own resources (the Solitaire card template), whatever the working folder.
    engine::Resources::SetRoot((SourceRoot() / "data/resources").string() + "/");
    const fs::path packaged = dir_.Path() / "streaming" / "android";
    fs::create_directories(packaged);
    std::string error;
    EXPECT_TRUE(tools::BuildBundle(SourceRoot() / "data/bundles/prefabs", packaged / "prefabs.ab", &error)) << error;
    fs::copy_file(SourceRoot() / "data/streaming_assets/android/manifest.txt", packaged / "manifest.txt");
    EXPECT_TRUE(ResourceManager::Instance()->Initialize(ResourceManager::manifestFileName));
  }
  ~ShippedContentTest() override {
    engine_.reset();
    ResourceManager::useBundleMode = false;
    engine::Resources::SetRoot("data/resources/");
  }
  // Loads the app's main scene now (replacing what is loaded, except kept objects).
  void LoadMainScene() {
    engine::InstallSceneFileLoader();
    engine::SceneManager::SetBuildList({{"Main", (SourceRoot() / "data/scenes/main.json").string(), nullptr}});
    engine::SceneManager::LoadSceneNow(0);
  }
};

}  // namespace script_api_test
