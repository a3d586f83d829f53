#pragma once
// The file-system layer under the local database: SQLite's default VFS, with the rollback journal
// of "<name>" kept as "<name>.swp" instead of "<name>-journal". Only names change; every read,
// write, lock and sync is the default VFS's own, so crash recovery (the hot-journal check and the
// roll-back) works as with the default VFS.

namespace Vantor::LocalDb {

// Registers the layer on first use (any thread) and gives its name for sqlite3_open_v2.
const char* BoxVfsName();

}  // namespace Vantor::LocalDb
