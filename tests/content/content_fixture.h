#pragma once
// A fresh engine per test with bundle mode on, bundle fixtures made by the bundle builder in the
// packaged folder (<streaming>/android/), and helpers that step frames until something happens.
// Bundle files are read on a worker thread, so waits are bounded in wall-clock time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "content/resource_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"

namespace content_test {

namespace fs = std::filesystem;

// A PNG file of the given size (signature and header chunk: enough for the asset layer, which
// reads sizes only).
using testing_support::PngOfSize;

class ContentTest : public testing_support::EngineTest {
 protected:
  ContentTest();
  ~ContentTest() override;

  fs::path Packaged() const { return dir_.Path() / "streaming" / "android"; }
  fs::path Patch() const { return dir_.Path() / "persistent" / "patch"; }

  // Builds the bundle `file` in the packaged folder from source files (name to content).
  void MakeBundle(const std::string& file, const std::map<std::string, std::string>& sources);
  // A bundle with one text asset per name ("a" gives a.txt holding "text of a").
  void MakeTextBundle(const std::string& file, std::initializer_list<std::string> names);
  // A bundle with an atlas named `name` whose sprites have the given names.
  void MakeAtlasBundle(const std::string& file, const std::string& name, std::initializer_list<std::string> sprites);
  // Writes "manifest.txt" into the packaged folder and reads it through ResourceManager.
  void UseManifest(const std::string& json);

  ResourceManager& Rm();
};

}  // namespace content_test

namespace content_test {

struct ManifestEntry {
  std::string key;
  std::string file;
  std::vector<std::string> deps = {};
};
// The manifest text for the entries.
std::string ManifestJson(const std::vector<ManifestEntry>& entries);

}  // namespace content_test
