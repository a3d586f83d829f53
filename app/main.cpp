// The app: the build list of scenes, the command line and the headless main loop.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/backend/headless.h"
#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/draw_list.h"

#ifndef APP_DEFAULT_DATA_DIR
#define APP_DEFAULT_DATA_DIR "data"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: cardgames [options]\n"
    "  --streaming-assets DIR  the read-only content folder (default: the shipped data/streaming_assets)\n"
    "  --persistent-data DIR   the writable folder for preferences, patches and databases\n"
    "                          (default: $XDG_DATA_HOME/cardgames or ~/.local/share/cardgames)\n"
    "  --frames N              run N frames with simulated time at the target frame rate, then quit\n"
    "  --screenshot FILE       when the run ends, write the last frame it showed as a PNG image\n"
    "  --help                  show this text\n"
    "Without --frames the app runs in real time until it quits; Ctrl-C quits cleanly.\n";

struct Options {
  std::string streaming_assets;
  std::string persistent_data;
  int frames = -1;
  std::string screenshot;  // empty: none
};

// Parses the command line; nothing on --help or an error (after printing what to do).
std::optional<Options> Parse(int argc, char** argv, int& exit_code) {
  Options o;
  std::filesystem::path data = APP_DEFAULT_DATA_DIR;
  o.streaming_assets = (data / "streaming_assets").string();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        std::cerr << "cardgames: " << name << " needs a value\n" << kUsage;
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      exit_code = 0;
      return std::nullopt;
    } else if (arg == "--streaming-assets") {
      auto v = value(arg);
      if (!v) break;
      o.streaming_assets = *v;
    } else if (arg == "--persistent-data") {
      auto v = value(arg);
      if (!v) break;
      o.persistent_data = *v;
    } else if (arg == "--screenshot") {
      auto v = value(arg);
      if (!v) break;
      o.screenshot = *v;
    } else if (arg == "--frames") {
      auto v = value(arg);
      if (!v) break;
      char* end = nullptr;
      long n = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || n < 0 || n > 100000000) {
        std::cerr << "cardgames: --frames takes a whole number from 0 to 100000000, not '" << *v << "'\n";
        exit_code = 2;
        return std::nullopt;
      }
      o.frames = static_cast<int>(n);
      continue;
    } else {
      std::cerr << "cardgames: unknown option '" << arg << "'\n" << kUsage;
      exit_code = 2;
      return std::nullopt;
    }
  }
  if (exit_code != 0) return std::nullopt;
  if (!std::filesystem::is_directory(o.streaming_assets)) {
    std::cerr << "cardgames: the streaming-assets folder '" << o.streaming_assets
              << "' does not exist; give one with --streaming-assets DIR\n";
    exit_code = 2;
    return std::nullopt;
  }
  return o;
}

// Writes the frame the canvases drew last, at the screen's size, as a PNG file. False (after an
// error log that names the file) when it cannot be written.
bool WriteLastFrame(const std::string& path) {
  bool ok = engine::WriteScreenshot(engine::ui::LastDrawList(), engine::Screen::Width(), engine::Screen::Height(), path);
  if (ok) engine::Log::Info("Screenshot written to " + path + ".");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  std::optional<Options> options = Parse(argc, argv, exit_code);
  if (!options) return exit_code;

  std::filesystem::path streaming = std::filesystem::absolute(options->streaming_assets);
  std::filesystem::path data = streaming.parent_path();

  engine::EngineOptions engine_options;
  engine_options.streaming_assets_path = streaming.string();
  engine_options.persistent_data_path = options->persistent_data;
  engine::Engine engine(std::move(engine_options));
  engine::Application::SetDataPath(data.string());
  engine::Resources::SetRoot((data / "resources").string());
  engine::InstallSceneFileLoader();
  engine::SceneManager::SetBuildList({
      {"Entry", (data / "scenes" / "entry.json").string(), nullptr},
      {"Main", (data / "scenes" / "main.json").string(), nullptr},
      {"HomeScene", (data / "scenes" / "HomeScene.json").string(), nullptr},
      {"GameScene", (data / "scenes" / "GameScene.json").string(), nullptr},
  });

  engine::Log::Info("App starting: streaming assets " + streaming.string() + ", persistent data " +
                    engine::Application::PersistentDataPath());
  engine::SceneManager::LoadSceneNow(0);

  // Written in the quit sequence, while the objects the last frame drew still exist.
  bool screenshot_failed = false;
  if (!options->screenshot.empty()) {
    engine::Application::Quitting() += [&] { screenshot_failed = !WriteLastFrame(options->screenshot); };
  }
  engine::HeadlessRunOptions run;
  run.frames = options->frames;
  int status = engine::RunHeadless(engine, run);
  if (screenshot_failed && status == 0) status = 1;
  engine::Log::Info("App quit after " + std::to_string(engine::Time::FrameCount()) + " frames.");
  return status;
}
