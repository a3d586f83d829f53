/*
 * Turns resource names into file paths and decides which paths a script may name. A lookup goes
 * through the bundle-mode switch: with it on, the two-entry search list is built on first need and
 * the patch entry is tried before the packaged one; with it off, fixed folders are joined to the
 * name. Names are checked as text before being joined, so a refused one gives the empty path. The
 * search list and the editor root are shared state that lasts for one run.
 */
#include "content/path_manager.h"

#include <filesystem>
#include <stdexcept>

#include "content/per_run.h"
#include "content/resource_manager.h"
#include "engine/core/application.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace {

struct PathState {
  std::string fileListSrcPath = engine::Application::StreamingAssetsPath();
  bool resSerachFinished = false;
  std::vector<std::string> resSearchPathList;
  PathState() { resSearchPathList.reserve(4); }
};

// The reference dies with the run's state, so fetch it anew in each call instead of keeping it.
PathState& State() { return content_detail::PerRun<PathState>(); }

// Joins two path parts with "/"; a later part that is absolute replaces what comes before it.
std::string Combine(const std::string& a, std::string_view b) {
  if (!b.empty() && (b.front() == '/' || b.front() == '\\')) return std::string(b);
  if (a.empty()) return std::string(b);
  if (a.back() == '/' || a.back() == '\\') return a + std::string(b);
  return a + "/" + std::string(b);
}

// A checked name, or the empty text with the reason logged.
bool CheckName(const std::string& name, const char* what) {
  std::string why;
  if (PathManager::IsContainedName(name, &why)) return true;
  engine::Log::Error(engine::Format(
      "PathManager.{0}: the name '{1}' is refused ({2}); resource names are relative paths inside "
      "the resource folders, so the file counts as missing.",
      what, name, why));
  return false;
}

// The error_code overload reports failure without throwing, so a path that cannot be examined
// counts as no file and the lookup falls through to the packaged folder.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string& PathManager::fileListSrcPath() { return State().fileListSrcPath; }

const std::vector<std::string>& PathManager::ResSearchPathList() { return State().resSearchPathList; }
bool PathManager::ResSearchFinished() { return State().resSerachFinished; }

// Judges the text alone and never touches the disk. The empty name passes; FindResPath rejects it
// separately.
bool PathManager::IsContainedName(std::string_view name, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (name.find('\0') != std::string_view::npos) return refuse("it holds a NUL character");
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return refuse("it is an absolute path");
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return refuse("it starts with a drive letter");
  }
  // Depth below the starting folder, which must never go negative, even briefly: "a/../b" runs 1,
  // 0, 1 and passes, while "a/../../b" runs 1, 0, -1 and is refused although it ends in a name.
  int depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return refuse("its '..' elements climb out of the folder");
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

std::vector<std::string> PathManager::ScriptFolders() {
  const PathState& s = State();
  std::vector<std::string> folders{engine::Application::PersistentDataPath(),
                                   s.resSerachFinished ? s.resSearchPathList[1] : PackagedFolder()};
  if (!ResourceManager::useBundleMode) {
    folders.push_back(Combine(engine::Application::DataPath(), luaDir));
  }
  return folders;
}

bool PathManager::IsScriptReachable(const std::string& path, std::string* why) {
  for (const std::string& folder : ScriptFolders()) {
    if (engine::IsInsideFolder(path, folder)) return true;
  }
  if (why) {
    std::string list;
    for (const std::string& folder : ScriptFolders()) list += (list.empty() ? "" : ", ") + folder;
    *why = path.empty() ? std::string("the path is empty")
                        : "it lies outside the app's folders (" + list + ")";
  }
  return false;
}

std::string PathManager::GetBundlePath(const std::string& fileName) {
  if (!ResourceManager::useBundleMode) return GetBundleEditorPath(fileName);
  // Must come before FindResPath, which throws while the list has fewer than two entries.
  if (!State().resSerachFinished) RegResSearchPath();
  return FindResPath(fileName);
}

std::string PathManager::GetLuaFilePath(const std::string& fileName) {
  if (!ResourceManager::useBundleMode) {
    if (!CheckName(fileName, "GetLuaFilePath")) return {};
    return Combine(Combine(engine::Application::DataPath(), luaDir), fileName);
  }
  if (!State().resSerachFinished) RegResSearchPath();
  // Checks the bare name before "Lua/" is added: "../x" would pass as "Lua/../x", since the prefix
  // gives it one level to climb.
  if (!CheckName(fileName, "GetLuaFilePath")) return {};
  return FindResPath(std::string(luaDir) + "/" + fileName);
}

std::string PathManager::GetBundleEditorPath(const std::string& fileName) {
  if (!CheckName(fileName, "GetBundleEditorPath")) return {};
  return Combine(Combine(State().fileListSrcPath, GetPlatformFileName()), fileName);
}

std::string PathManager::GetPlatformFileName() { return "android"; }

std::string PathManager::PackagedFolder() {
  const char* platform = "/android/";
  switch (engine::Application::Platform()) {
    case engine::RuntimePlatform::WindowsPlayer: platform = "/pc/"; break;
    case engine::RuntimePlatform::IPhonePlayer: platform = "/ios/"; break;
    default: break;
  }
  return engine::Application::StreamingAssetsPath() + platform;
}

// The order of the pushes is the priority, and other code reads entries 0 and 1 by index. Callers
// test the finished flag first, because a second run would append duplicates.
void PathManager::RegResSearchPath() {
  PathState& s = State();
  s.resSearchPathList.push_back(engine::Application::PersistentDataPath() + "/patch/");
  s.resSearchPathList.push_back(PackagedFolder());
  s.resSerachFinished = true;
}

std::string PathManager::FindResPath(const std::string& fileName) {
  const PathState& s = State();
  // An empty name or an unbuilt list is a caller's error and throws, unlike a refused name, which
  // is logged and gives the empty path.
  if (fileName.empty() || s.resSearchPathList.size() < 2) {
    throw std::invalid_argument("args is error! filename is " + fileName);
  }
  if (!CheckName(fileName, "FindResPath")) return {};
  // Plain concatenation works because both entries end in "/".
  std::string patched = s.resSearchPathList[0] + fileName;
  if (IsFile(patched)) return patched;
  return s.resSearchPathList[1] + fileName;
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(PathManager, "PathManager") {
  c.StaticMethod("GetLuaFilePath", [](std::string name) { return PathManager::GetLuaFilePath(name); });
  c.StaticMethod("GetBundlePath", [](std::string name) { return PathManager::GetBundlePath(name); });
  c.StaticMethod("GetBundleEditorPath", [](std::string name) { return PathManager::GetBundleEditorPath(name); });
  c.StaticMethod("GetPlatformFileName", [] { return PathManager::GetPlatformFileName(); });
  // The getter hands out a copy, so a script changes the root only by assigning the property;
  // later GetBundleEditorPath calls then use it.
  c.StaticProperty(
      "fileListSrcPath", [] { return PathManager::fileListSrcPath(); },
      [](std::string path) { PathManager::fileListSrcPath() = std::move(path); });
}
