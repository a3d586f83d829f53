#include "script_api/box_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Vantor::LocalDb {
namespace {

constexpr const char* kVfsName = "vantor-box";
constexpr std::string_view kJournalSuffix = "-journal";
constexpr std::string_view kBoxJournalSuffix = ".swp";

sqlite3_vfs g_vfs;
sqlite3_vfs* g_base = nullptr;

// The default VFS keeps the name it is given for a file until that file is closed, so a mapped
// name must stay valid that long. Names are kept for the process: one per journal path.
const char* Intern(std::string name) {
  static std::mutex mutex;
  static std::set<std::string> names;
  std::lock_guard lock(mutex);
  return names.insert(std::move(name)).first->c_str();
}

// "<db>-journal" becomes "<db>.swp"; every other name is left alone.
const char* MapName(const char* name) {
  if (!name) return name;
  std::string_view n(name);
  if (n.size() <= kJournalSuffix.size() || !n.ends_with(kJournalSuffix)) return name;
  std::string mapped(n.substr(0, n.size() - kJournalSuffix.size()));
  mapped += kBoxJournalSuffix;
  return Intern(std::move(mapped));
}

int BoxOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  return g_base->xOpen(g_base, MapName(name), file, flags, out_flags);
}
int BoxDelete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_base->xDelete(g_base, MapName(name), sync_dir);
}
int BoxAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
  return g_base->xAccess(g_base, MapName(name), flags, result);
}

void Register() {
  g_base = sqlite3_vfs_find(nullptr);
  if (!g_base) throw std::runtime_error("SQLite has no default file system layer");
  // Same sizes, limits and helpers as the default VFS (its pAppData included, which its own
  // functions read); only the three functions that take file names are ours.
  g_vfs = *g_base;
  g_vfs.pNext = nullptr;
  g_vfs.zName = kVfsName;
  g_vfs.xOpen = BoxOpen;
  g_vfs.xDelete = BoxDelete;
  g_vfs.xAccess = BoxAccess;
  int rc = sqlite3_vfs_register(&g_vfs, 0);
  if (rc != SQLITE_OK) throw std::runtime_error(std::string("cannot register the file layer: ") + sqlite3_errstr(rc));
}

}  // namespace

const char* BoxVfsName() {
  static std::once_flag once;
  std::call_once(once, Register);
  return kVfsName;
}

}  // namespace Vantor::LocalDb
