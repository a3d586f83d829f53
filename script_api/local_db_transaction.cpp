/*
 * Collects writes into a list and later plays them into a database unit as one commit. The write
 * methods all go through Add, which copies the record and appends it. Snapshot shares that list
 * with the worker, so Add replaces a shared list instead of changing it. The static Commit then
 * applies a snapshot in order and turns the database's result into a DBErrorCode number.
 */
#include "script_api/local_db_transaction.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace Vantor::LocalDb {

// Delete uses only the table name; its record was left empty by Add.
void TableOperation::ApplyTo(KdDatabase::Unit& cube) const {
  switch (kind) {
    case Kind::Insert: cube.Insert(table, record); break;  // fixedLength has no meaning here
    case Kind::Replace: cube.Replace(table, record); break;
    case Kind::Update: cube.Update(table, record); break;
    case Kind::Delete: cube.DeleteAll(table); break;
  }
}

// Ids come from one shared counter: after a transaction with id 1, reading the transactionHandleID
// property gives 2 and the next transaction gets 3.
LocalDbTransaction::LocalDbTransaction() : m_TransactionHandleID(++TransactionHandleID) {}

void LocalDbTransaction::Add(TableOperation::Kind kind, const std::string& table, DBKDItem* item,
                             int fixedLength, const char* what) {
  TableOperation op{kind, table, {}, fixedLength};
  if (kind != TableOperation::Kind::Delete) {
    // Checked before the list is touched, so a throw leaves the transaction as it was.
    if (!item) {
      throw std::invalid_argument(std::string("LocalDbTransaction.") + what +
                                  " needs a DBKDItem as its record; nil was given");
    }
    op.record = KdRecord{item->key, item->data};
  }
  // A snapshot handed to the worker stays as it was.
  if (m_Actions.use_count() > 1) m_Actions = std::make_shared<Actions>(*m_Actions);
  // If the worker holds a list of two operations, this third one goes into the new copy and the
  // worker still sees two.
  m_Actions->push_back(std::move(op));
}

void LocalDbTransaction::Insert(const std::string& table, DBKDItem* item, int fixedLength) {
  Add(TableOperation::Kind::Insert, table, item, fixedLength, "Insert");
}
void LocalDbTransaction::Replace(const std::string& table, DBKDItem* item) {
  Add(TableOperation::Kind::Replace, table, item, 0, "Replace");
}
void LocalDbTransaction::Update(const std::string& table, DBKDItem* item) {
  Add(TableOperation::Kind::Update, table, item, 0, "Update");
}
void LocalDbTransaction::Delete(const std::string& table) {
  // No item is needed, as Add skips the record for this kind.
  Add(TableOperation::Kind::Delete, table, nullptr, 0, "Delete");
}

// Applying an operation returns nothing; success or failure shows only in the unit's own Commit.
int LocalDbTransaction::Commit(const Actions& actions, KdDatabase::Unit& cube, std::string& errorMsg) {
  for (const auto& op : actions) op.ApplyTo(cube);
  switch (cube.Commit(errorMsg)) {
    case KdResult::Ok: return static_cast<int>(DBErrorCode::OK);
    case KdResult::Conflict: return static_cast<int>(DBErrorCode::CONFLICT);
    case KdResult::Duplicate: return static_cast<int>(DBErrorCode::DUPLICATE);
    case KdResult::Other: break;
  }
  // Reached for Other, which scripts see as UNKNOW, 1.
  return static_cast<int>(DBErrorCode::UNKNOW);
}

}  // namespace Vantor::LocalDb

using Vantor::LocalDb::DBErrorCode;
using Vantor::LocalDb::DBKDItem;
using Vantor::LocalDb::LocalDbTransaction;
using Vantor::LocalDb::TransactionItem;

ENGINE_REGISTER_CLASS(DBKDItem, "Vantor.LocalDb.DBKDItem") {
  c.Constructor<>();
  c.Constructor<std::string, engine::Bytes>();
  c.Field("key", &DBKDItem::key);
  c.Field("data", &DBKDItem::data);
}

// Callbacks receive these values as plain numbers, for example 11 for DUPLICATE.
ENGINE_REGISTER_ENUM(DBErrorCode, "Vantor.LocalDb.DBErrorCode") {
  e.Value("OK", DBErrorCode::OK);
  e.Value("UNKNOW", DBErrorCode::UNKNOW);
  e.Value("CONFLICT", DBErrorCode::CONFLICT);
  e.Value("DUPLICATE", DBErrorCode::DUPLICATE);
  e.Value("INDEX_CONSTRAINT", DBErrorCode::INDEX_CONSTRAINT);
}

ENGINE_REGISTER_CLASS(TransactionItem, "Vantor.LocalDb.TransactionItem") {
  c.Constructor<std::shared_ptr<LocalDbTransaction>, Vantor::LocalDb::CommitCallback>();
  c.Field("boxTransaction", &TransactionItem::boxTransaction);
  c.Field("commitCB", &TransactionItem::commitCB);
}

ENGINE_REGISTER_CLASS(LocalDbTransaction, "Vantor.LocalDb.LocalDbTransaction") {
  c.Constructor<>();
  c.Method("TransactionID", &LocalDbTransaction::TransactionID);
  c.Method("Insert", &LocalDbTransaction::Insert);
  c.Method("Replace", &LocalDbTransaction::Replace);
  c.Method("Update", &LocalDbTransaction::Update);
  c.Method("Delete", &LocalDbTransaction::Delete);
  // A property whose read has an effect: it advances the id counter.
  c.StaticProperty("transactionHandleID", &LocalDbTransaction::transactionHandleID);
}
