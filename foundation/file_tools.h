#pragma once
// FileTools: file and folder operations on std::filesystem. Paths are UTF-8 text. Listings are in
// name order. Folder links are not followed by the listings and deletions (a link is listed or
// removed as itself), so a link cycle cannot make them loop. Failures of the file system (a
// missing file for a size, a folder that cannot be deleted) raise std::filesystem::filesystem_error.

#include <cstdint>
#include <string>
#include <vector>

class FileTools {
 public:
  // Appends every file under `dir`: first the files directly in it, then, folder by folder, those
  // under each sub-folder (depth first). Each entry is the bare file name when `splitStr` is empty;
  // otherwise the file's path (`dir` joined with the names below it) with `splitStr` and the
  // separator after it taken off the front, so `splitStr` equal to `dir` gives paths relative to
  // `dir`. A missing `dir` raises filesystem_error.
  static void GetFileList(const std::string& dir, std::vector<std::string>& list, const std::string& splitStr);
  // Does nothing (no platform here keeps backups of app files).
  static void SetFileNoBackup(const std::string& path);
  // The file's length in bytes; a length above 2147483647 is given as 2147483647, with a warning.
  static std::int32_t GetFileSize(const std::string& filePath);
  static double GetFileSizeByKB(const std::string& filePath);
  static double GetFileSizeByMB(const std::string& filePath);
  static bool IsExistDirectory(const std::string& directoryPath);
  static void CreateDirectoryIfNotExist(const std::string& path);
  // Deletes the folder with everything in it, when it exists.
  static void DeleteExistDirectory(const std::string& path);
  static void DeleteExistFile(const std::string& path);
  // The path of each file directly in the folder; a missing folder raises filesystem_error.
  static std::vector<std::string> GetFileNames(const std::string& directoryPath);
  // Creates the folder and its missing parents, top down.
  static void CreateDirectory(const std::string& directoryPath);
  // When the folder exists: makes each file writable and deletes it, does the same for each
  // sub-folder and deletes it, and finally deletes the folder itself when `delDir` is true.
  static void DeleteDirectory(const std::string& directoryPath, bool delDir);
};
