/*
 * Lists, measures, creates and deletes files and folders, keeping no state between calls. Listing
 * and clearing both rely on ListFolder, which sorts one folder's direct entries into files and
 * real folders; the recursive helpers then handle the files before they descend. Deletions look at
 * symlink_status, so a link is judged as itself and not by its target.
 */
#include "foundation/file_tools.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {

struct Listing {
  std::vector<fs::path> files;    // regular files and links to them
  std::vector<fs::path> folders;  // real folders only, not links to folders
};

// The starting folder may itself be a link, since is_directory follows it. An entry that is
// neither a file nor a real folder, such as a link to a folder or a broken link, lands in neither
// list.
Listing ListFolder(const fs::path& dir, const char* operation) {
  if (!fs::is_directory(dir)) {
    throw fs::filesystem_error(std::string(operation) + ": the folder does not exist", dir,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  Listing out;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const fs::file_status link_status = entry.symlink_status();
    if (fs::is_directory(link_status)) {
      out.folders.push_back(entry.path());
    } else if (fs::is_regular_file(entry.status())) {  // a file, or a link to one
      out.files.push_back(entry.path());
    }
  }
  // directory_iterator promises no order, so sorting is what makes the results repeatable.
  std::sort(out.files.begin(), out.files.end());
  std::sort(out.folders.begin(), out.folders.end());
  return out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// For example, "data/res/a/b.txt" with the prefix "data/res" becomes "a/b.txt", however many
// separators follow the prefix.
std::string StripPrefix(const std::string& full, const std::string& prefix) {
  if (full.compare(0, prefix.size(), prefix) == 0) {
    std::size_t cut = prefix.size();
    while (cut < full.size() && IsSeparator(full[cut])) ++cut;
    return full.substr(cut);
  }
  // Not under the prefix: drop as many characters as the prefix and one separator would take.
  return full.substr(std::min(prefix.size() + 1, full.size()));
}

// splitStr is handed down unchanged, so files at every depth are cut against the same prefix.
void ListFilesInto(const fs::path& dir, std::vector<std::string>& list, const std::string& splitStr) {
  Listing listing = ListFolder(dir, "FileTools.GetFileList");
  for (const fs::path& file : listing.files) {
    list.push_back(splitStr.empty() ? file.filename().string() : StripPrefix(file.string(), splitStr));
  }
  for (const fs::path& folder : listing.folders) ListFilesInto(folder, list, splitStr);
}

// Empties the folder but leaves the folder itself for the caller to remove.
void ClearFolder(const fs::path& dir) {
  std::error_code ignored;
  // Listing a folder and removing its entries need rights on the folder itself. An error here is
  // ignored; if it matters, the calls below throw.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  Listing listing = ListFolder(dir, "FileTools.DeleteDirectory");
  for (const fs::path& file : listing.files) {
    // Changing permissions through a link would alter its target, so links are skipped.
    if (!fs::is_symlink(fs::symlink_status(file))) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove(file);
  }
  // Links that lead nowhere or to folders are neither files nor real folders: remove them too.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (fs::is_symlink(entry.symlink_status())) fs::remove(entry.path());
  }
  for (const fs::path& folder : listing.folders) {
    // fs::remove deletes a folder only when it is empty, so the contents must go first.
    ClearFolder(folder);
    fs::remove(folder);
  }
}

}  // namespace

void FileTools::GetFileList(const std::string& dir, std::vector<std::string>& list, const std::string& splitStr) {
  ListFilesInto(fs::path(dir), list, splitStr);
}

void FileTools::SetFileNoBackup(const std::string& path) {}

std::int32_t FileTools::GetFileSize(const std::string& filePath) {
  const std::uintmax_t size = fs::file_size(filePath);
  constexpr auto kMax = static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max());
  // The check comes before the narrowing cast, which would turn 3221225472 bytes into -1073741824.
  if (size > kMax) {
    engine::Log::Warning(engine::Format(
        "FileTools.GetFileSize: \"{0}\" has {1} bytes, more than a 32-bit size holds; 2147483647 is given. "
        "Use GetFileSizeByKB or GetFileSizeByMB for large files.",
        filePath, size));
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(size);
}

double FileTools::GetFileSizeByKB(const std::string& filePath) {
  return static_cast<double>(fs::file_size(filePath)) / 1024.0;
}

// Fractions are kept: 1572864 bytes give 1.5.
double FileTools::GetFileSizeByMB(const std::string& filePath) {
  return static_cast<double>(fs::file_size(filePath)) / 1024.0 / 1024.0;
}

bool FileTools::IsExistDirectory(const std::string& directoryPath) { return fs::is_directory(directoryPath); }

void FileTools::CreateDirectoryIfNotExist(const std::string& path) {
  if (!fs::is_directory(path)) fs::create_directories(path);
}

void FileTools::DeleteExistDirectory(const std::string& path) {
  // A link to a folder fails this test and stays in place, as does a plain file.
  if (fs::is_directory(fs::symlink_status(path))) fs::remove_all(path);
}

void FileTools::DeleteExistFile(const std::string& path) {
  const fs::file_status status = fs::symlink_status(path);
  // The unfollowed status also exists for a broken link, so that is removed too; a real folder is
  // left alone.
  if (fs::exists(status) && !fs::is_directory(status)) fs::remove(path);
}

std::vector<std::string> FileTools::GetFileNames(const std::string& directoryPath) {
  Listing listing = ListFolder(fs::path(directoryPath), "FileTools.GetFileNames");
  std::vector<std::string> out;
  out.reserve(listing.files.size());
  for (const fs::path& file : listing.files) out.push_back(file.string());
  return out;
}

void FileTools::CreateDirectory(const std::string& directoryPath) {
  if (!fs::is_directory(directoryPath)) fs::create_directories(directoryPath);
}

// A missing path or a link to a folder returns without any change.
void FileTools::DeleteDirectory(const std::string& directoryPath, bool delDir) {
  const fs::path dir(directoryPath);
  if (!fs::is_directory(fs::symlink_status(dir))) return;
  ClearFolder(dir);
  if (delDir && fs::exists(fs::symlink_status(dir))) fs::remove(dir);
}
