#include "tests/content/content_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "tools/bundle_builder/bundle_builder.h"

namespace content_test {

namespace {

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::string PngOfSize(int width, int height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string chunk = "IHDR";
  PutBigEndian(chunk, static_cast<std::uint32_t>(width));
  PutBigEndian(chunk, static_cast<std::uint32_t>(height));
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  PutBigEndian(png, 13);
  png += chunk;
  PutBigEndian(png, Crc32(chunk));
  return png;
}

ContentTest::ContentTest() { ResourceManager::useBundleMode = true; }

ContentTest::~ContentTest() {
  engine_.reset();
  ResourceManager::useBundleMode = false;
}

void ContentTest::MakeBundle(const std::string& file, const std::map<std::string, std::string>& sources) {
  fs::path src = dir_.Path() / "sources" / file;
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

bool ContentTest::FramesUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Frame();
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace content_test

namespace content_test {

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
