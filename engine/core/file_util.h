#pragma once
// Small file helpers shared by the engine layer.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes `contents` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so that readers see the old file or the new one, never a part. False and a reason on
// failure; the old file is then untouched.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error = nullptr);

// The whole file, or nothing when it cannot be read (with the reason in `error`).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

// True when `path`, made absolute against the working folder with its "." and ".." elements
// resolved by name (links are not followed), is `folder` itself or lies inside it; compared
// element by element, so "/data/app2" is not inside "/data/app".
bool IsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace engine
