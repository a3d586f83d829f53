/*
 * Switches bundle mode on around each test and produces the files that the tests load. The text
 * and atlas helpers only compose source files and pass them to MakeBundle, which builds the bundle
 * in the packaged folder; UseManifest then writes and loads the manifest that points at such
 * bundles.
 */
#include "tests/content/content_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "tools/bundle_builder/bundle_builder.h"

namespace content_test {

using testing_support::WriteFile;

ContentTest::ContentTest() {
  ResourceManager::useBundleMode = true;
  wait_for_background_work_ = true;
}

// The engine goes first, while the static flag is still set, so that its teardown runs in the same
// mode as the test.
ContentTest::~ContentTest() {
  engine_.reset();
  ResourceManager::useBundleMode = false;
}

void ContentTest::MakeBundle(const std::string& file, const std::map<std::string, std::string>& sources) {
  fs::path src = dir_.Path() / "sources" / file;
  // Sources of an earlier bundle with the same name would otherwise be built into this one.
  fs::remove_all(src);
  for (const auto& [name, content] : sources) WriteFile(src / name, content);
  fs::create_directories(Packaged());
  std::string error;
  ASSERT_TRUE(tools::BuildBundle(src, Packaged() / file, &error)) << error;
}

void ContentTest::MakeTextBundle(const std::string& file, std::initializer_list<std::string> names) {
  std::map<std::string, std::string> sources;
  for (const auto& n : names) sources[n + ".txt"] = "text of " + n;
  MakeBundle(file, sources);
}

void ContentTest::MakeAtlasBundle(const std::string& file, const std::string& name,
                                  std::initializer_list<std::string> sprites) {
  // Sprites sit side by side in 4-pixel cells: two names get x 0 and 4, with an 8 by 4 texture.
  // Without sprites the texture is still 4 wide.
  std::string list;
  int x = 0;
  for (const auto& s : sprites) {
    if (!list.empty()) list += ",";
    list += "{\"name\":\"" + s + "\",\"rect\":[" + std::to_string(x) + ",0,4,4]}";
    x += 4;
  }
  MakeBundle(file, {{name + ".atlas", "{\"texture\":\"" + name + ".png\",\"sprites\":[" + list + "]}"},
                    {name + ".png", PngOfSize(x > 0 ? x : 4, 4)}});
}

void ContentTest::UseManifest(const std::string& json) {
  WriteFile(Packaged() / "manifest.txt", json);
  ASSERT_TRUE(Rm().Initialize(ResourceManager::manifestFileName));
}

ResourceManager& ContentTest::Rm() {
  ResourceManager* rm = ResourceManager::Instance();
  if (!rm) throw std::logic_error("no ResourceManager");
  return *rm;
}

}  // namespace content_test

namespace content_test {

// Strings are pasted in without escaping, so keys, files and deps must not hold quotes or
// backslashes.
std::string ManifestJson(const std::vector<ManifestEntry>& entries) {
  std::string out = "{";
  for (const auto& e : entries) {
    if (out.size() > 1) out += ",";
    out += "\"" + e.key + "\":{\"path\":\"" + e.file + "\",\"deps\":[";
    for (std::size_t i = 0; i < e.deps.size(); ++i) out += (i ? ",\"" : "\"") + e.deps[i] + "\"";
    out += "]}";
  }
  return out + "}";
}

}  // namespace content_test
