#pragma once
// Files that tests write into their folders.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// Writes `content` to `path`, making the folders on the way.
void WriteFile(const std::filesystem::path& path, std::string_view content);

// A PNG image of that size, all opaque white (the asset layer decodes the images it loads).
std::string PngOfSize(int width, int height);

}  // namespace testing_support
