/*
 * Surrounds each host test with known process-wide state and supplies the files and scenes it runs
 * on. The constructor resets the statics and then installs the fakes; the destructor takes the
 * engine down first, then the fakes, then resets again. Tests write scripts and bundles under the
 * fixture's temporary folder before loading the entry scene, and afterwards search the captured
 * log for what the host reported.
 */
#include "tests/host/host_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "content/resource_manager.h"
#include "engine/audio/audio_listener.h"
#include "engine/core/scene.h"
#include "engine/sdk/cloud_client.h"
#include "engine/sdk/ad_sdk.h"
#include "host/game_start.h"
#include "host/global_game_set.h"
#include "host/server_manager.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace host_test {

HostTest::HostTest() {
  ResetHostStatics();
  auto cloud = std::make_unique<engine::sdk::FakeCloudClient>();
  // Ownership passes to the SDK slot on the next line; `cloud_` only borrows the fake, and `ads_`
  // does the same below. Neither may be used once the destructor has cleared the slots.
  cloud_ = cloud.get();
  engine::sdk::SetCloudClient(std::move(cloud));
  auto ads = std::make_unique<engine::sdk::FakeAdSdk>();
  ads_ = ads.get();
  engine::sdk::SetAdSdk(std::move(ads));
}

HostTest::~HostTest() {
  engine_.reset();  // the components go while their SDKs are still installed
  engine::sdk::SetCloudClient(nullptr);
  engine::sdk::SetAdSdk(nullptr);
  ResetHostStatics();
}

// Runs at both ends of a test, so it neither inherits values nor leaves any behind. A host static
// that tests change has to be added here, or its value carries over into the next test.
void HostTest::ResetHostStatics() {
  GlobalGameSet::isDebugMode = false;
  GlobalGameSet::defaultMode = "Release";
  ResourceManager::useBundleMode = false;
  engine::Log::SetEnabled(true);
  GameStart::m_AsyncThreadTask = {};
  GameStart::m_MainThreadTask = {};
  ServerManager& servers = ServerManager::Inst();
  servers.remoteServerConfig = nullptr;
  servers.localServerConfig = nullptr;
  servers.decidedServerItem = nullptr;
  servers.cdnURLServerList.clear();
  servers.cdnUrl.clear();
  ServerManager::cdnBaseAddress.clear();
  ServerManager::cdnTimeoutSeconds = 10;
  GameStateManager::Instance()->Init();  // a fresh table and no current state
}

void HostTest::WriteLua(const fs::path& root, const std::string& relative, std::string_view text) {
  WriteFile(root / "Lua" / relative, text);
}

// All three bundles are built whatever `listed` holds; the list shapes the manifest alone. Each
// atlas has one sprite covering its whole 4 x 4 image.
void HostTest::MakeAtlases(std::initializer_list<std::string> listed) {
  for (const char* name : {"card", "head", "item"}) {
    fs::path src = dir_.Path() / "sources" / name;
    std::string n = name;
    WriteFile(src / (n + ".atlas"),
              "{\"texture\":\"" + n + ".png\",\"sprites\":[{\"name\":\"" + n + "1\",\"rect\":[0,0,4,4]}]}");
    WriteFile(src / (n + ".png"), testing_support::PngOfSize(4, 4));
    fs::create_directories(Packaged());
    std::string error;
    // A failed build returns from this function only: the manifest stays unwritten and the calling
    // test continues.
    ASSERT_TRUE(tools::BuildBundle(src, Packaged() / ("icon_" + n + ".ab"), &error)) << error;
  }
  if (listed.size() == 0) return;
  std::string manifest = "{";
  for (const std::string& n : listed) {
    // Longer than the opening brace means an entry is already there, so a comma goes before the
    // second and later ones.
    if (manifest.size() > 1) manifest += ",";
    manifest += "\"Assets/ResourcesAb/Icon/" + n + "\":{\"path\":\"icon_" + n + ".ab\",\"deps\":[]}";
  }
  WriteFile(Packaged() / "manifest.txt", manifest + "}");
}

// The lambdas run when their scene is loaded, not here, so "Main" does not exist until something
// loads scene 1.
void HostTest::LoadEntryScene() {
  engine::SceneManager::SetBuildList({
      {"Entry", "",
       [] {
         engine::GameObject* go = engine::GameObject::Create("GameStart");
         auto* listener = go->AddComponent<engine::AudioListener>();
         listener->SetEnabled(false);
         auto* entry = go->AddComponent<GameStart>();
         entry->audioListener = engine::Ref<engine::AudioListener>(listener);
       }},
      {"Main", "", [] { engine::GameObject::Create("Main"); }},
  });
  engine::SceneManager::LoadSceneNow(0);
}

// Counts entries, not occurrences: a message holding `text` twice adds one.
std::size_t HostTest::LogCount(std::string_view text) const {
  std::size_t n = 0;
  for (const auto& e : log_.Entries()) n += e.message.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// Gives the first match, so two results can be compared to check order. Rule out npos first: as
// the largest value it would pass for "later".
std::size_t HostTest::LogIndex(std::string_view text) const {
  auto entries = log_.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].message.find(text) != std::string::npos) return i;
  }
  return std::string::npos;
}

}  // namespace host_test
