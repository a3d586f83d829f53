#pragma once
// The bundle builder: a folder of PNG images, atlas and prefab descriptions, text and audio files
// in, one asset-bundle file out (docs/formats.md, "Asset bundles" and "Bundle sources").

#include <filesystem>
#include <string>

namespace tools {

// Builds `out_file` from the files under `source_dir`. False and the reason in `error` when a
// source file is invalid or the bundle cannot be written; no partial file is left behind.
bool BuildBundle(const std::filesystem::path& source_dir, const std::filesystem::path& out_file, std::string* error);

}  // namespace tools

using tools::BuildBundle;
