/*
 * Builds the world a kit test runs in: a private copy of the data folder, silent sounds written
 * into it, and settings that point at an address where nothing answers. The constructor fills the
 * folder once and then calls Prepare, which sets the screen, resource root and build list on the
 * engine. Renew restarts the engine and calls Prepare again, leaving the folder as it is.
 */
#include "tests/tresk/kit/kit_fixture.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/scene.h"

namespace kit_test {

namespace {
// Silent 16-bit mono PCM at 8000 Hz.
void WriteWav(const std::filesystem::path& path, double seconds) {
  // Whole samples, cut down, times two bytes each: 0.2 s gives 1600 samples and 3200 bytes.
  const std::uint32_t rate = 8000, data = static_cast<std::uint32_t>(seconds * rate) * 2;
  std::vector<char> b;
  auto text = [&](const char* s) { b.insert(b.end(), s, s + 4); };
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
  };
  text("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of header plus the samples, so 3236
  // for 0.2 s.
  u32(36 + data);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  text("data");
  u32(data);
  b.resize(b.size() + data, 0);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}
}  // namespace

KitTest::KitTest() : data_(dir_.Path() / "data") {
  std::filesystem::copy(KIT_TEST_DATA, data_, std::filesystem::copy_options::recursive);
  std::filesystem::path sounds = data_ / "resources" / "Kit" / "Sounds";
  WriteWav(sounds / "music_menu.wav", 3.0);
  WriteWav(sounds / "music_main.wav", 4.0);
  WriteWav(sounds / "button.wav", 0.2);
  WriteWav(sounds / "other1.wav", 0.5);
  WriteWav(sounds / "other2.wav", 0.5);
  tresk::CUtils::Settings() = tresk::KitSettings{};
  // The fader fetches its remote text when it starts; here from a port where nothing listens,
  // unless a test serves one.
  tresk::CUtils::Settings().remoteInfoUrl = "http://127.0.0.1:9/info.json";
  Prepare();
}

void KitTest::Prepare() {
  engine::Screen::SetSize(1920, 1080);
  engine::Resources::SetRoot((data_ / "resources").string());
  engine::InstallSceneFileLoader();
  engine::SceneManager::SetBuildList({{"KitScene", (data_ / "scenes" / "KitScene.json").string(), nullptr},
                                      {"KitOther", (data_ / "scenes" / "KitOther.json").string(), nullptr}});
}

void KitTest::Renew() {
  Restart();
  Prepare();
}

// The settings are shared by the whole process, so they go back to their defaults for the next
// test.
KitTest::~KitTest() { tresk::CUtils::Settings() = tresk::KitSettings{}; }

void KitTest::Load(int index) {
  engine::SceneManager::LoadSceneNow(index);
  Frame();
}

}  // namespace kit_test
