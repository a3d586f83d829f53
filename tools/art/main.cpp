// art_maker --resources <dir> --bundles <dir> [--fonts <dir>] [--stamp <file>]
// Draws the games' pictures and makes their sounds (docs/art.md). The stamp file, when given,
// is written last, so a build system sees the output as complete only after a full run.

#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "tools/art/art.h"

int main(int argc, char** argv) {
  art::Output out;
  std::filesystem::path fonts = "/usr/share/fonts/truetype/dejavu";
  std::filesystem::path stamp;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--resources") {
      out.resources = argv[i + 1];
    } else if (key == "--bundles") {
      out.bundles = argv[i + 1];
    } else if (key == "--fonts") {
      fonts = argv[i + 1];
    } else if (key == "--stamp") {
      stamp = argv[i + 1];
    } else {
      engine::Log::Error("art_maker: unknown option '" + key + "'");
      return 2;
    }
  }
  if (argc % 2 == 0 || out.resources.empty() || out.bundles.empty()) {
    engine::Log::Error("usage: art_maker --resources <dir> --bundles <dir> [--fonts <dir>] [--stamp <file>]");
    return 2;
  }
  std::vector<std::filesystem::path> written;
  std::string error;
  if (!art::MakeAll(out, fonts, &written, &error)) {
    engine::Log::Error("art_maker: " + error);
    return 1;
  }
  if (!stamp.empty()) {
    std::ofstream f(stamp, std::ios::trunc);
    for (const auto& p : written) f << p.string() << '\n';
    if (!f) {
      engine::Log::Error("art_maker: cannot write the stamp " + stamp.string());
      return 1;
    }
  }
  return 0;
}
