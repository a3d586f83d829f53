// bundle_builder <source_dir> <out_file>: makes one asset bundle from a folder of sources.

#include <string>

#include "engine/core/log.h"
#include "tools/bundle_builder/bundle_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    engine::Log::Error("usage: bundle_builder <source_dir> <out_file>");
    return 2;
  }
  std::string error;
  if (!tools::BuildBundle(argv[1], argv[2], &error)) {
    engine::Log::Error(std::string("bundle_builder: ") + argv[1] + ": " + error);
    return 1;
  }
  return 0;
}
