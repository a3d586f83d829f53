// The app: the build list of scenes, the command line and the main loop, in a window or headless.
//
// Exit status: 0 after a normal run, 1 when the run cannot start or ends in error (an entry scene
// that cannot be read, an entry module "GameStart" that cannot be loaded or run, background work
// that never finishes in a simulated run), 2 for a command line that is not understood or names
// a persistent-data folder that cannot be used (nothing runs). A run whose entry module failed
// still runs its frames, as the app does on a phone, and then ends with status 1.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/backend/desktop.h"
#include "engine/backend/headless.h"
#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/ui/draw_list.h"
#include "host/lua_manager.h"
#include "solitaire/enums.h"

#ifndef APP_DEFAULT_DATA_DIR
#define APP_DEFAULT_DATA_DIR "data"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: cardgames [options]\n"
    "  --data DIR              the app's own data: scenes and resources (default: the data folder\n"
    "                          built beside the executable)\n"
    "  --streaming-assets DIR  the read-only content folder (default: streaming_assets in the data folder)\n"
    "  --persistent-data DIR   the writable folder for preferences, patches and databases\n"
    "                          (default: $XDG_DATA_HOME/cardgames or ~/.local/share/cardgames)\n"
    "  --frames N              run N frames with simulated time at the target frame rate, then quit\n"
    "  --screenshot FILE       when the run ends, write the last frame it showed as a PNG image\n"
    "  --seed N                seed the random numbers, so that a run repeats (the same deals)\n"
    "  --window                run in a window (fails when none can be opened)\n"
    "  --headless              run without a window\n"
    "  --help                  show this text\n"
    "Without --window or --headless the app opens a window when a display is there and runs\n"
    "headless otherwise. Without --frames it runs in real time until it quits; Ctrl-C (or closing\n"
    "the window) quits cleanly. In the window, Escape is the back key.\n";

enum class Backend { kAuto, kWindow, kHeadless };

struct Options {
  std::filesystem::path data;
  std::optional<std::filesystem::path> streaming_assets;  // none: the data folder's own
  std::string persistent_data;
  int frames = -1;
  std::optional<std::uint32_t> seed;  // none: the numbers differ from run to run
  std::string screenshot;  // empty: none
  Backend backend = Backend::kAuto;
};

// The data folder built beside the executable, else the one this build made.
std::filesystem::path DefaultDataDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = exe.parent_path() / "data";
    if (std::filesystem::is_directory(beside / "scenes", ec)) return beside;
  }
  return APP_DEFAULT_DATA_DIR;
}

std::optional<int> ParseFrames(const std::string& text) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 0 || n > 100000000) return std::nullopt;
  return static_cast<int>(n);
}

std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || n > 0xffffffffull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Why `dir` cannot serve as the writable folder (made when it does not exist yet), or the empty
// text when it can.
std::string UnusableFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) return "it is not a folder";
  std::filesystem::create_directories(dir, ec);
  if (ec) return "it cannot be made (" + ec.message() + ")";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "it cannot be written to";
  return {};
}

// Parses the command line into `out`. Returns an exit status when the app must not run (after
// --help, or after printing what is wrong), nothing when it may.
std::optional<int> Parse(int argc, char** argv, Options& out) {
  out.data = DefaultDataDir();
  // Each option that takes a value: its name and what to do with the value (false: refused, the
  // handler printed why).
  const std::vector<std::pair<std::string_view, std::function<bool(const std::string&)>>> with_value = {
      {"--data", [&](const std::string& v) { out.data = v; return true; }},
      {"--streaming-assets", [&](const std::string& v) { out.streaming_assets = v; return true; }},
      {"--persistent-data", [&](const std::string& v) { out.persistent_data = v; return true; }},
      {"--screenshot", [&](const std::string& v) { out.screenshot = v; return true; }},
      {"--frames",
       [&](const std::string& v) {
         auto n = ParseFrames(v);
         if (!n) std::cerr << "cardgames: --frames takes a whole number from 0 to 100000000, not '" << v << "'\n";
         out.frames = n.value_or(-1);
         return n.has_value();
       }},
      {"--seed",
       [&](const std::string& v) {
         out.seed = ParseSeed(v);
         if (!out.seed) std::cerr << "cardgames: --seed takes a whole number from 0 to 4294967295, not '" << v << "'\n";
         return out.seed.has_value();
       }},
  };
  // Each option without a value: its name and what it sets.
  const std::vector<std::pair<std::string_view, std::function<void()>>> flags = {
      {"--window", [&] { out.backend = Backend::kWindow; }},
      {"--headless", [&] { out.backend = Backend::kHeadless; }},
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    auto flag = std::find_if(flags.begin(), flags.end(), [&](const auto& f) { return f.first == arg; });
    if (flag != flags.end()) {
      flag->second();
      continue;
    }
    auto option = std::find_if(with_value.begin(), with_value.end(), [&](const auto& o) { return o.first == arg; });
    if (option == with_value.end()) {
      std::cerr << "cardgames: unknown option '" << arg << "'\n" << kUsage;
      return kExitUsage;
    }
    if (i + 1 >= argc) {
      std::cerr << "cardgames: " << arg << " needs a value\n" << kUsage;
      return kExitUsage;
    }
    if (!option->second(argv[++i])) return kExitUsage;
  }
  auto need_folder = [](const std::filesystem::path& dir, std::string_view what, std::string_view option) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    std::cerr << "cardgames: the " << what << " folder '" << dir.string() << "' does not exist; give one with "
              << option << " DIR\n";
    return false;
  };
  if (!need_folder(out.data, "data", "--data")) return kExitUsage;
  if (!out.streaming_assets) out.streaming_assets = out.data / "streaming_assets";
  if (!need_folder(*out.streaming_assets, "streaming-assets", "--streaming-assets")) return kExitUsage;
  if (!out.persistent_data.empty()) {
    std::string why = UnusableFolder(out.persistent_data);
    if (!why.empty()) {
      std::cerr << "cardgames: the persistent-data folder '" << out.persistent_data << "' cannot be used: " << why
                << "; give a folder the app can write to with --persistent-data DIR\n";
      return kExitUsage;
    }
  }
  return std::nullopt;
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
  Options options;
  if (std::optional<int> status = Parse(argc, argv, options)) return *status;

  const std::filesystem::path data = std::filesystem::absolute(options.data);
  const std::filesystem::path streaming = std::filesystem::absolute(*options.streaming_assets);
  const std::string entry_scene = (data / "scenes" / "entry.json").string();
  {
    std::string error;
    if (!engine::SceneDocument::ReadFile(entry_scene, &error)) {
      std::cerr << "cardgames: cannot load the entry scene '" << entry_scene << "': " << error
                << ". Give the app's data folder with --data DIR.\n";
      return kExitFailed;
    }
  }

  engine::EngineOptions engine_options;
  engine_options.streaming_assets_path = streaming.string();
  engine_options.persistent_data_path = options.persistent_data;
  engine::Engine engine(std::move(engine_options));
  engine::Application::SetDataPath(data.string());
  engine::Resources::SetRoot((data / "resources").string());
  engine::InstallSceneFileLoader();
  engine::SceneManager::SetBuildList({
      {"Entry", entry_scene, nullptr},
      {"Main", (data / "scenes" / "main.json").string(), nullptr},
      {"HomeScene", (data / "scenes" / "HomeScene.json").string(), nullptr},
      {"GameScene", (data / "scenes" / "GameScene.json").string(), nullptr},
  });

  if (options.seed) {
    engine::Random::InitState(*options.seed);
    Randomizer::Seed(*options.seed);
  }

  engine::Log::Info("App starting: data " + data.string() + ", streaming assets " + streaming.string() +
                    ", persistent data " + engine::Application::PersistentDataPath());

  // The window, when one is asked for or a display is there; it sizes the screen before the
  // entry scene lays itself out.
  std::unique_ptr<engine::DesktopWindow> window;
  engine::DesktopRunOptions window_run;
  window_run.frames = options.frames;
  window_run.pace_simulated = true;  // a simulated run in a window is seen at its speed
  window_run.screenshot = options.screenshot;
  if (options.backend == Backend::kWindow) {
    std::string why;
    window = engine::DesktopWindow::Open(window_run, &why);
    if (!window) {
      std::cerr << "cardgames: cannot run in a window: " << why << ". Run it where a display is, or with --headless.\n";
      return kExitFailed;
    }
  } else if (options.backend == Backend::kAuto) {
    std::string why;
    if (engine::DisplayAvailable(&why)) window = engine::DesktopWindow::Open(window_run, &why);
    if (!window) engine::Log::Info("No window (" + why + "): running headless.");
  }
  engine::Log::Info(window ? "Running in a window (" + std::to_string(engine::Screen::Width()) + " x " +
                                 std::to_string(engine::Screen::Height()) + ")."
                           : std::string("Running headless."));
  engine::SceneManager::LoadSceneNow(0);

  int status = 0;
  if (window) {
    status = window->Run(engine);
  } else {
    // Written in the quit sequence, while the objects the last frame drew still exist.
    bool screenshot_failed = false;
    if (!options.screenshot.empty()) {
      engine::Application::Quitting() += [&] { screenshot_failed = !WriteLastFrame(options.screenshot); };
    }
    engine::HeadlessRunOptions run;
    run.frames = options.frames;
    status = engine::RunHeadless(engine, run);
    if (screenshot_failed) status = 1;
  }
  engine::Log::Info("App quit after " + std::to_string(engine::Time::FrameCount()) + " frames.");
  if (LuaManager::EntryModuleFailed()) {
    engine::Log::Error("The entry module \"GameStart\" could not be loaded or run (its error is logged above): "
                       "the run ends with status 1.");
    status = 1;
  }
  return status == 0 ? kExitOk : kExitFailed;
}
