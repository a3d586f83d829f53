#pragma once
// A fresh engine per test for the app host: the fake cloud client and ad SDK installed, bundle
// fixtures made by the bundle builder, script files written into the packaged and patch
// folders, a build list whose scene 0 holds the entry object, and the host's process-wide
// statics (package mode, server list) put back between tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/sdk/fake_ad_sdk.h"
#include "engine/sdk/fake_cloud_client.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"

namespace host_test {

namespace fs = std::filesystem;

using testing_support::WriteFile;

class HostTest : public testing_support::EngineTest {
 protected:
  HostTest();
  ~HostTest() override;

  fs::path Streaming() const { return dir_.Path() / "streaming"; }
  fs::path Packaged() const { return Streaming() / "android"; }
  fs::path Patch() const { return dir_.Path() / "persistent" / "patch"; }

  // Writes `text` as the script `relative` (e.g. "ui/main/panel.lua") under "Lua" of `root`.
  void WriteLua(const fs::path& root, const std::string& relative, std::string_view text);

  // Builds the three icon atlases as bundles in the packaged folder (the sprites "card1",
  // "head1" and "item1") and writes a manifest listing the atlases named in `listed` ("card",
  // "head", "item"); without any, no manifest is written at all.
  void MakeAtlases(std::initializer_list<std::string> listed);

  // The build list (scene 0: an object "GameStart" with a disabled audio listener and the entry
  // component; scene 1: an object "Main"), then scene 0 loaded at once.
  void LoadEntryScene();

  std::size_t LogCount(std::string_view text) const;
  std::size_t LogIndex(std::string_view text) const;  // npos when absent

  engine::sdk::FakeCloudClient* cloud_ = nullptr;
  engine::sdk::FakeAdSdk* ads_ = nullptr;

 private:
  void ResetHostStatics();
};

}  // namespace host_test
