#pragma once
// Files that tests write into their folders.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// Writes `content` to `path`, making the folders on the way.
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The signature and header chunk of a PNG image of that size: enough for the asset layer, which
// reads sizes only.
std::string PngOfSize(int width, int height);

}  // namespace testing_support
