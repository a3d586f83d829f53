#pragma once
// Where content files are read from.
//
// In bundle mode (ResourceManager::useBundleMode) a file is looked up through the resource
// search list, built on first use and kept for the run:
//   0. <persistent data folder>/patch/                   (filled by the scripts with downloads)
//   1. <streaming assets>/android/  (/pc/ on a Windows desktop player, /ios/ on an iPhone player)
// A file present in the patch folder wins; otherwise the packaged path is given unchecked.
// With bundle mode off, fixed folders are used and the search list is never built.
//
// Names stay inside their folders: a name that is absolute, or whose ".." elements climb out of
// the folder it is looked up in, is refused with an error log and gives the empty path.
//
// What a script names as a file stays inside the app's own folders (ScriptFolders): the
// persistent data folder (which holds the patch folder) and the platform's packaged folder.
// The script-facing readers and the local database's root check their paths with
// IsScriptReachable; native callers pass any path.

#include <string>
#include <string_view>
#include <vector>

class PathManager {
 public:
  static constexpr std::string_view luaDir = "Lua";

  // Root of the editor-mode bundle path; the streaming-assets folder until a script changes it.
  static std::string& fileListSrcPath();

  static std::string GetBundlePath(const std::string& fileName);
  static std::string GetLuaFilePath(const std::string& fileName);
  static std::string GetBundleEditorPath(const std::string& fileName);
  // "android", on every platform.
  static std::string GetPlatformFileName();

  // The search list in priority order (empty until built).
  static const std::vector<std::string>& ResSearchPathList();
  static bool ResSearchFinished();

  // True when `name` is a relative path that stays inside the folder it is joined to. Gives the
  // reason otherwise.
  static bool IsContainedName(std::string_view name, std::string* why = nullptr);

  // The folders whose files scripts may name: the persistent data folder, entry 1 of the search
  // list (the platform's packaged folder), and with bundle mode off the data folder's "Lua".
  static std::vector<std::string> ScriptFolders();
  // True when `path` lies inside one of ScriptFolders(). Gives the reason otherwise.
  static bool IsScriptReachable(const std::string& path, std::string* why = nullptr);

 private:
  static std::string PackagedFolder();
  static void RegResSearchPath();
  static std::string FindResPath(const std::string& fileName);
};
