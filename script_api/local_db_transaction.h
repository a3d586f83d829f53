#pragma once
// The records, result codes, queue entries and batches of writes of the local database service
// (namespace Vantor.LocalDb for the scripts). LocalDbMgr (local_db_mgr.h) commits the batches.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/reflect/object.h"
#include "script_api/kd_database.h"

namespace Vantor::LocalDb {

// The one record type of every table.
class DBKDItem : public engine::Object {
 public:
  DBKDItem() = default;
  DBKDItem(std::string _key, engine::Bytes _data) : key(std::move(_key)), data(std::move(_data)) {}

  std::string key;
  engine::Bytes data;
};

enum class DBErrorCode : std::int32_t { OK = 0, UNKNOW = 1, CONFLICT = 10, DUPLICATE = 11, INDEX_CONSTRAINT = 12 };

// (transaction id, result code, error text)
using CommitCallback = engine::Callback<void(int, int, std::string)>;

// One queued write: what it does, on which table, with a copy of the record made when it was
// queued (so a script may reuse or change its DBKDItem afterwards).
struct TableOperation {
  enum class Kind { Insert, Replace, Update, Delete };
  Kind kind;
  std::string table;
  KdRecord record;
  int fixedLength = 0;

  void ApplyTo(KdDatabase::Unit& cube) const;
};

class LocalDbTransaction : public engine::Object {
 public:
  LocalDbTransaction();

  int TransactionID() const { return m_TransactionHandleID; }

  // Queue one operation each; the table names are checked when the transaction commits.
  void Insert(const std::string& table, DBKDItem* item, int fixedLength);
  void Replace(const std::string& table, DBKDItem* item);
  void Update(const std::string& table, DBKDItem* item);
  // Removes every record of the table.
  void Delete(const std::string& table);

  using Actions = std::vector<TableOperation>;

  // Applies the operations in the order queued and commits; the result code of DBErrorCode, with
  // the error text in `errorMsg` ("" for OK). Runs on the worker thread, over a snapshot.
  static int Commit(const Actions& actions, KdDatabase::Unit& cube, std::string& errorMsg);
  int Commit(KdDatabase::Unit& cube, std::string& errorMsg) const { return Commit(*m_Actions, cube, errorMsg); }

  // The operations as they stand, for the worker: later additions do not change a snapshot (the
  // list is copied on the next addition while a snapshot is out).
  std::shared_ptr<const Actions> Snapshot() const { return m_Actions; }
  std::size_t ActionCount() const { return m_Actions->size(); }

  // Each read uses up one id.
  static int transactionHandleID() { return ++TransactionHandleID; }

  std::shared_ptr<Actions> m_Actions = std::make_shared<Actions>();
  const int m_TransactionHandleID;
  static inline int TransactionHandleID = 0;  // shared by every transaction; main thread only

 private:
  void Add(TableOperation::Kind kind, const std::string& table, DBKDItem* item, int fixedLength, const char* what);
};

// One entry of the manager's queue.
class TransactionItem : public engine::Object {
 public:
  TransactionItem() = default;
  TransactionItem(std::shared_ptr<LocalDbTransaction> _boxTransaction, CommitCallback _commitCB)
      : boxTransaction(std::move(_boxTransaction)), commitCB(std::move(_commitCB)) {}

  std::shared_ptr<LocalDbTransaction> boxTransaction;
  CommitCallback commitCB;
};

}  // namespace Vantor::LocalDb
