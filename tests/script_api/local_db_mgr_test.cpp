// The local database service: the transaction queue (order, callbacks, retries, the error limit,
// stalls and their recovery), queries, the files, and the faults mended on the way.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <unistd.h>

#include "engine/core/background_work.h"
#include "engine/core/log.h"
#include "tests/script_api/local_db_fixture.h"
#include "tests/support/test_files.h"

namespace local_db_test {
namespace {

using engine::LogLevel;
using Vantor::LocalDb::DBErrorCode;

// Drives LocalDbMgr from the main thread and checks callbacks, log lines and files. A transaction
// passes from the queue to the worker, and its result comes back through the main-thread queue in
// a later frame, where the success callback runs before the commit callback and the next
// transaction is started. The frame counts in these tests follow from that: one Frame() settles
// one attempt. A failed or stalled head stays in the queue until RestartConsumeTransaction tries
// it again or Clear drops it. The fixture collects the callbacks in calls_, so a successful commit
// adds two entries.
constexpr const char* kLimitLine = "LocalDbMgr: try ConsumeTransaction on m_ErrorOccurCnt more than maxRetryTransactionCnt:3";
constexpr const char* kClosedLine = "LocalDbMgr: 数据库已关闭";

// Gives "<null>" for a null answer, so a missing record can be told from one without data, which
// reads "n=".
std::string Key(const std::shared_ptr<DBKDItem>& item) { return item ? item->key + "=" + S(item->data) : "<null>"; }

// ---------------------------------------------------------------------------------------------
// Transaction ids

TEST_F(LocalDbTest, TransactionIdsCountFromOneAndEachReadOfTheCounterUsesOneUp) {
  LocalDbTransaction::TransactionHandleID = 0;  // as when the app starts
  LocalDbTransaction first;
  EXPECT_EQ(first.TransactionID(), 1);
  LocalDbTransaction second;
  // The read itself takes 3, so the transaction made next gets 4, two more than the second one's
  // 2.
  EXPECT_EQ(LocalDbTransaction::transactionHandleID(), 3);
  LocalDbTransaction fourth;
  EXPECT_EQ(fourth.TransactionID(), second.TransactionID() + 2);
}

// ---------------------------------------------------------------------------------------------
// The queue

TEST_F(LocalDbTest, TransactionsCommitInQueueOrderEachAfterTheCallbacksOfThePreviousOne) {
  Open();
  std::vector<std::string> seen;
  bool first_returned = false;
  auto t1 = Replaces({{"a", "1"}});
  // Writes "a" again, so the final "a=2" also shows that the second commit was applied last.
  auto t2 = Replaces({{"a", "2"}, {"b", "2"}});
  int id1 = mgr_->DoTransaction(t1, [&](int id, int code, std::string msg) {
    seen.push_back("commit " + std::to_string(id));
    EXPECT_EQ(mgr_->QueuedCount(), 1u);  // the second waits for this callback to return
    first_returned = true;
  });
  int id2 = mgr_->DoTransaction(t2, [&](int id, int, std::string) {
    EXPECT_TRUE(first_returned);
    seen.push_back("commit " + std::to_string(id));
  });
  EXPECT_EQ(id1, t1->TransactionID());  // returned at once, also while the first is in flight
  EXPECT_EQ(id2, t2->TransactionID());
  // Setting this after both DoTransaction calls is early enough, because results are handed over
  // only in a frame.
  mgr_->localDbSuccessCB = [&](int id, int code, std::string msg) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(msg, "");
    seen.push_back("success " + std::to_string(id));
  };

  Frame();  // the first result
  EXPECT_EQ(seen, (std::vector<std::string>{"success " + std::to_string(id1), "commit " + std::to_string(id1)}));
  // The second commit was started only after the callbacks of the first had returned, so its
  // result needs a frame of its own.
  Frame();  // the second
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2], "success " + std::to_string(id2));
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=2", "b=2"}));
  EXPECT_FALSE(mgr_->InConsumeTransaction());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(LocalDbTest, ACommitTakesTheOperationsQueuedSoFarAndCommittingAgainAppliesThemAgain) {
  Open();
  auto tx = Replaces({{"a", "1"}});
  Do(tx);  // handed to the worker with one operation
  DBKDItem b("b", B("1"));
  tx->Replace("t", &b);  // not part of the commit in flight
  Frame();
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1"}));
  // The transaction now holds both operations and writes "a" once more. Replace allows that; an
  // Insert of "a" would fail as a duplicate.
  Do(tx);
  Frame();
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1", "b=1"}));
}

TEST_F(LocalDbTest, CommitsAndQueriesCountAsBackgroundWorkUntilTheirResultIsPosted) {
  Open();
  Do(Replaces({{"a", "1"}}));
  mgr_->QueryKey("t", "a", [](std::shared_ptr<DBKDItem>) {});
  EXPECT_GE(engine::BackgroundWork::Pending(), 1);
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(5.0));
  EXPECT_TRUE(calls_.empty());  // posted, handed over in the next frame
  // Steps the engine directly, since the work has already been waited for above.
  engine_->Step(1.0 / 64.0);
  // The success and commit callbacks of the transaction; the query's callback records nothing.
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(LocalDbTest, AFailingCommitIsTriedUpToTheLimitThenReportedOnceAndTheQueueStops) {
  Open();
  Do(Replaces({{"a", "1"}}));
  Frame();
  calls_.clear();
  auto dup = mgr_->CreatePureTransaction();
  DBKDItem item("a", B("again"));
  dup->Insert("t", &item, 16);
  int id = Do(dup);
  // One attempt per frame: the default limit of 3 is reached in the third.
  Frames(3);
  EXPECT_EQ(LogCount("LocalDbMgr: LocalDb retCode:11   errorMsg:insert in table \"t\": UNIQUE constraint failed"), 3u);
  ASSERT_EQ(calls_.size(), 1u);  // its commit callback is never called
  EXPECT_EQ(calls_[0].which, "exception");
  EXPECT_EQ(calls_[0].id, id);
  EXPECT_EQ(calls_[0].code, static_cast<int>(DBErrorCode::DUPLICATE));
  EXPECT_NE(calls_[0].msg.find("UNIQUE constraint failed"), std::string::npos);

  // Stopped: a new transaction is queued (its id given at once) and the limit line logged.
  int next = Do(Replaces({{"b", "1"}}));
  EXPECT_GT(next, id);
  // Logged by DoTransaction itself, before another frame has run.
  EXPECT_EQ(LogCount(kLimitLine), 1u);
  Frames(2);
  EXPECT_EQ(calls_.size(), 1u);
  // The failed transaction is still at the head, with the new one behind it.
  EXPECT_EQ(mgr_->QueuedCount(), 2u);

  // A restart tries the failed head again (three more attempts).
  mgr_->RestartConsumeTransaction();
  Frames(3);
  // The restart begins a new count, so three more attempts are logged, and reaching the limit
  // again gives one more exception call.
  EXPECT_EQ(LogCount("retCode:11"), 6u);
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(LocalDbTest, ResultCodesOfFailedCommits) {
  struct Case {
    const char* name;
    std::function<void(LocalDbTransaction&)> fill;
    int code;
    const char* text;
  };
  DBKDItem item("a", B("x"));
  // Each `fill` adds the operation that fails after a valid Replace, so a case checks both its
  // result code and that the valid part was undone. The duplicate case needs no existing record:
  // its two inserts clash within one transaction.
  std::vector<Case> cases = {
      {"duplicate key", [&](LocalDbTransaction& t) { t.Insert("t", &item, 0); t.Insert("t", &item, 0); },
       static_cast<int>(DBErrorCode::DUPLICATE), "UNIQUE constraint failed"},
      {"undeclared table", [&](LocalDbTransaction& t) { t.Replace("missing", &item); },
       static_cast<int>(DBErrorCode::UNKNOW), "no such table: missing"},
      {"reserved table name", [&](LocalDbTransaction& t) { t.Replace("sqlite_master", &item); },
       static_cast<int>(DBErrorCode::UNKNOW), "reserved"},
      {"empty table name", [&](LocalDbTransaction& t) { t.Delete(""); }, static_cast<int>(DBErrorCode::UNKNOW),
       "the table name is empty"},
  };
  Open();
  // With a limit of 1 the first failure is already the reported one, so one frame per case is
  // enough.
  mgr_->m_ErrorOccurMaxCnt = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    auto tx = mgr_->CreatePureTransaction();
    DBKDItem before("before", B("x"));
    tx->Replace("t", &before);  // rolled back with the rest
    c.fill(*tx);
    Do(tx);
    Frame();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].code, c.code);
    EXPECT_NE(calls_[0].msg.find(c.text), std::string::npos) << calls_[0].msg;
    mgr_->Clear();  // drops the failed head
    // The next case needs the recorder again after Clear, and the restart and Open below give it a
    // running queue and an open database.
    mgr_->localDbExceptionCB = Recorder("exception");
    mgr_->RestartConsumeTransaction();
    Open();
    EXPECT_TRUE(Records().empty());
  }
}

TEST_F(LocalDbTest, AConflictIsReportedAs10AndTheLimitCountsFailuresAcrossTransactions) {
  Open();
  // Another connection holds the write lock until the second failed attempt has been logged.
  RawDb other(File());
  ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
  int failures = 0;
  // The comparison is reached only for lines with code 10, so other log lines do not count. The
  // second failure ends the other connection's transaction, which frees the lock for the third
  // attempt.
  int sink = engine::Log::AddSink([&](const engine::LogEntry& e) {
    if (e.message.find("LocalDb retCode:10") != std::string::npos && ++failures == 2) other.Exec("COMMIT");
  });
  Do(Replaces({{"a", "1"}}));
  Frames(3);
  // Removed here because the sink holds references to locals of this test.
  engine::Log::RemoveSink(sink);
  EXPECT_EQ(failures, 2);
  ASSERT_EQ(calls_.size(), 2u);  // then it succeeded
  EXPECT_EQ(calls_[0].which, "success");
  EXPECT_EQ(mgr_->ErrorOccurCnt(), 2);  // a success does not reset the count

  // The next transaction's first failure reaches the limit.
  calls_.clear();
  auto dup = mgr_->CreatePureTransaction();
  DBKDItem item("a", B("x"));
  dup->Insert("t", &item, 0);
  int id = Do(dup);
  // The count stands at 2 from the conflicts, so this one failure makes 3 and is reported at once,
  // without two more attempts.
  Frame();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].which, "exception");
  EXPECT_EQ(calls_[0].id, id);
  EXPECT_EQ(LogCount("retCode:11"), 1u);
}

// A second app on the same folder: its lock is waited for (up to the busy timeout) and then
// reported as a conflict, never as a file to delete. OpenDB does not wait for it on the main
// thread; the first commit checks the file once the lock is free.
TEST_F(LocalDbTest, ADatabaseLockedByAnotherConnectionIsAConflictAndNeverCalledDamaged) {
  Open();
  Do(Replaces({{"a", "1"}}));
  Frame();
  // Closed first, so that the OpenDB below has to deal with the lock from the start.
  mgr_->CloseDB();
  RawDb other(File());
  ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
  log_.Clear();
  calls_.clear();
  ASSERT_TRUE(mgr_->CreateDB(1));
  ASSERT_TRUE(mgr_->EnsureTable("t"));
  // A table the file does not have yet, so its creation has to wait until the lock is gone.
  ASSERT_TRUE(mgr_->EnsureTable("later"));
  EXPECT_TRUE(mgr_->OpenDB());
  EXPECT_TRUE(log_.Messages(LogLevel::Error).empty()) << testing::PrintToString(log_.Messages(LogLevel::Error));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "in use by another connection"));
  // A single attempt is enough to report the conflict; each further one could wait for the busy
  // timeout again.
  mgr_->m_ErrorOccurMaxCnt = 1;
  Do(Replaces({{"b", "2"}}));
  Frame();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].which, "exception");
  EXPECT_EQ(calls_[0].code, static_cast<int>(DBErrorCode::CONFLICT));
  EXPECT_NE(calls_[0].msg.find("locked"), std::string::npos) << calls_[0].msg;
  EXPECT_EQ(LogCount("DeleteDB"), 0u);

  // A lock let go of within the busy timeout is waited for: the commit goes through.
  calls_.clear();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Exec("COMMIT");
  });
  // The lock is held for about 100 ms more, so the retry normally starts against a locked file and
  // waits inside the attempt instead of failing.
  mgr_->RestartConsumeTransaction();
  Frame();
  // Joined before anything else can end the test: the thread uses `other`, and destroying a thread
  // that has not been joined terminates the program.
  release.join();
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].code, 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(Records("later").empty());
  // The restart cleared the earlier failure, and waiting for a lock that is let go in time does
  // not count as one.
  EXPECT_EQ(mgr_->ErrorOccurCnt(), 0);
}

TEST_F(LocalDbTest, ALimitOfZeroCommitsNothingUntilRaisedAndRestarted) {
  Open();
  // No failure is needed to reach this limit: a count of 0 already meets it, so the commit is
  // never tried.
  mgr_->m_ErrorOccurMaxCnt = 0;
  Do(Replaces({{"a", "1"}}));
  Frames(2);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(LogCount("maxRetryTransactionCnt:0"), 1u);
  mgr_->m_ErrorOccurMaxCnt = 3;
  // The higher limit takes effect on the waiting transaction through this restart.
  mgr_->RestartConsumeTransaction();
  Frame();
  EXPECT_EQ(calls_.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(LocalDbTest, QueriesGiveEveryRecordOrOneByKeyOrNull) {
  Open(1, {"t", "empty"});
  auto tx = mgr_->CreatePureTransaction();
  // Zero bytes at both ends of "b" would be lost if data were handled as C strings, and "n" has no
  // data at all.
  DBKDItem a("a", B("1")), b("b", engine::Bytes{0, 'z', 0}), nodata("n", {});
  tx->Insert("t", &a, 4);
  tx->Replace("t", &b);
  tx->Replace("t", &nodata);
  a.data = B("changed after queueing");  // the transaction keeps what was given
  DBKDItem a2("a", B("2"));
  // Operations are applied in the order they were added, so this changes the record inserted
  // earlier in the same transaction and "a" ends as 2.
  tx->Update("t", &a2);
  DBKDItem ghost("ghost", B("g"));
  tx->Update("t", &ghost);  // no such record: changes nothing
  Do(tx);
  Frame();

  std::vector<std::string> got;
  mgr_->QueryKey("t", "b", [&](std::shared_ptr<DBKDItem> i) { got.push_back(Key(i)); });
  mgr_->QueryKey("t", "ghost", [&](std::shared_ptr<DBKDItem> i) { got.push_back(Key(i)); });
  mgr_->QueryKey("t", "n", [&](std::shared_ptr<DBKDItem> i) { got.push_back(Key(i)); });
  Frame();
  EXPECT_EQ(got, (std::vector<std::string>{std::string("b=\0z\0", 5), "<null>", "n="}));
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=2", std::string("b=\0z\0", 5), "n="}));
  EXPECT_TRUE(Records("empty").empty());

  auto del = mgr_->CreatePureTransaction();
  // Delete takes only a table name and removes all of its records.
  del->Delete("t");
  Do(del);
  Frame();
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(LocalDbTest, QueriesRunAfterCommitsAlreadyHandedToTheWorkerAndBeforeThoseStillQueued) {
  Open();
  Do(Replaces({{"a", "1"}}));  // handed to the worker at once
  Do(Replaces({{"a", "2"}}));  // waits in the queue
  std::string seen;
  // The worker takes its tasks in order, so the query runs after the first commit. The second
  // commit is not given to the worker until the first one's callbacks have run in a frame, which
  // puts it behind the query.
  mgr_->QueryKey("t", "a", [&](std::shared_ptr<DBKDItem> i) { seen = Key(i); });
  Frames(2);
  EXPECT_EQ(seen, "a=1");
}

TEST_F(LocalDbTest, QueriesWithoutAnOpenDatabaseGiveNothingAndSaySo) {
  int answered = 0;
  auto count = [&](std::vector<std::shared_ptr<DBKDItem>> items) {
    EXPECT_TRUE(items.empty());
    ++answered;
  };
  mgr_->Query("t", count);  // before CreateDB
  ASSERT_TRUE(mgr_->CreateDB(1));
  mgr_->Query("t", count);  // before OpenDB
  Open();
  mgr_->Query("missing", count);
  // Lets the query for the missing table finish before the database is closed, so its log line
  // names the table and not the closed database.
  Frame();
  mgr_->CloseDB();
  mgr_->QueryKey("t", "a", [&](std::shared_ptr<DBKDItem> i) {
    EXPECT_EQ(i, nullptr);
    ++answered;
  });
  Frame();
  // Each query is answered even when it fails: before CreateDB, before OpenDB, for the missing
  // table and after CloseDB.
  EXPECT_EQ(answered, 4);
  EXPECT_EQ(LogCount("Query failed: the database is not open"), 2u);
  EXPECT_EQ(LogCount("Query failed: table \"missing\": no such table"), 1u);
  EXPECT_EQ(LogCount("QueryKey failed: the database " + File().string() + " has been closed"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Databases and files

TEST_F(LocalDbTest, EnsureTableNeedsADatabaseObjectButNotAnOpenDatabase) {
  EXPECT_FALSE(mgr_->EnsureTable("t"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "LocalDbMgr: DB not open"));
  ASSERT_TRUE(mgr_->CreateDB(1));
  EXPECT_TRUE(mgr_->EnsureTable("before"));
  ASSERT_TRUE(mgr_->OpenDB());
  EXPECT_TRUE(mgr_->EnsureTable("after"));
  EXPECT_FALSE(mgr_->EnsureTable("sqlite_x"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "EnsureTable(\"sqlite_x\") failed"));
  RawDb raw(File());
  // Lists the tables in the order they were made: "before" was only declared until OpenDB, "after"
  // was added to the open database, and the refused name left nothing.
  EXPECT_EQ(raw.One("SELECT group_concat(name, ',') FROM sqlite_master WHERE type = 'table'"), "before,after");
}

TEST_F(LocalDbTest, AWrittenDatabaseIsTwoFilesThatDeleteDBRemoves) {
  Open(7);
  Do(Replaces({{"a", "1"}}));
  Frame();
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(root_)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"db7.box", "db7.box.swp"}));
  EXPECT_EQ(mgr_->dbPath, (dir_.Path() / "persistent" / "DB").string());
  mgr_->DeleteDB();
  // The folder itself stays; both files in it are gone.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(LocalDbTest, WithoutARootTheFilesGoToDbPath) {
  // The fixture has set a root, which has to be emptied before `dbPath` decides where the files
  // go.
  Vantor::LocalDb::KdDatabase::SetRoot("");
  mgr_->dbPath = (dir_.Path() / "elsewhere").string();
  Open(4);
  Do(Replaces({{"a", "1"}}));
  Frame();
  EXPECT_TRUE(fs::exists(dir_.Path() / "elsewhere" / "db4.box"));
  mgr_->DeleteDB();
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "elsewhere"));
}

TEST_F(LocalDbTest, TableNamesAreIdentifiersNeverSql) {
  // The quote would end a quoted identifier and let the rest run as SQL if the name were pasted
  // into a statement without escaping.
  const std::string odd = "t\"; DROP TABLE victim; --";
  Open(1, {"victim"});
  ASSERT_TRUE(mgr_->EnsureTable(odd));
  auto tx = mgr_->CreatePureTransaction();
  DBKDItem v("v", B("kept")), item("k' OR '1'='1", B("x"));
  tx->Replace("victim", &v);
  tx->Replace(odd, &item);
  Do(tx);
  Frame();
  auto del = mgr_->CreatePureTransaction();
  del->Delete("victim; DELETE FROM victim");  // no such table: refused as a whole
  Do(del);
  // Drops the queue before the failing delete can be reported, so neither its retries nor its
  // exception call reach the checks below.
  mgr_->Clear();
  Open(1, {"victim"});
  // The odd table was not declared again after Clear; it is found because it is stored in the
  // file.
  EXPECT_EQ(Records(odd), (std::vector<std::string>{"k' OR '1'='1=x"}));
  EXPECT_EQ(Records("victim"), (std::vector<std::string>{"v=kept"}));
  std::string seen = "unset";
  // The key is compared as plain text. As part of the SQL its OR condition would match the record
  // and give something other than null.
  mgr_->QueryKey(odd, "' OR 1=1 --", [&](std::shared_ptr<DBKDItem> i) { seen = Key(i); });
  Frame();
  EXPECT_EQ(seen, "<null>");
  RawDb raw(File());
  EXPECT_EQ(raw.One("SELECT count(*) FROM sqlite_master WHERE name = 't\"; DROP TABLE victim; --'"), "1");
}

TEST_F(LocalDbTest, HugeKeysAndDataRoundTrip) {
  Open();
  std::string key(1 << 20, 'k');
  engine::Bytes data(4 << 20);
  // As 31 is odd, each run of 256 bytes holds every byte value once, zero included: i = 9 gives
  // 279, stored as 23. Lost or shifted bytes therefore show up in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  auto tx = mgr_->CreatePureTransaction();
  DBKDItem item(key, data);
  tx->Replace("t", &item);
  Do(tx);
  Frame();
  std::shared_ptr<DBKDItem> got;
  mgr_->QueryKey("t", key, [&](std::shared_ptr<DBKDItem> i) { got = i; });
  Frame();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->key, key);
  EXPECT_TRUE(got->data == data);
}

TEST_F(LocalDbTest, AnEmptyTransactionCommitsWithAWarning) {
  Open();
  Do(mgr_->CreatePureTransaction());
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "has no operations"));
  ASSERT_EQ(calls_.size(), 2u);
  // The second entry is the commit callback: a transaction without operations still succeeds and
  // gives both calls.
  EXPECT_EQ(calls_[1].code, 0);
}

TEST_F(LocalDbTest, AFileThatIsNotAWholeDatabaseIsRefusedByOpenDBAndDeleteDBStartsAfresh) {
  // One that is not a database at all, and one cut short.
  Open(2);
  auto tx = mgr_->CreatePureTransaction();
  // About 100,000 bytes of data, so cutting the file in half removes many of its pages and not
  // just unused space at the end.
  for (int i = 0; i < 200; ++i) {
    DBKDItem item("key" + std::to_string(i), engine::Bytes(500, 'x'));
    tx->Replace("t", &item);
  }
  Do(tx);
  Frame();
  mgr_->CloseDB();
  fs::resize_file(File(2), fs::file_size(File(2)) / 2);
  testing_support::WriteFile(File(3), std::string(8192, 'n'));

  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    log_.Clear();
    ASSERT_TRUE(mgr_->CreateDB(id));
    // Succeeds although the file is damaged: before OpenDB the table is only declared.
    EXPECT_TRUE(mgr_->EnsureTable("t"));
    EXPECT_FALSE(mgr_->OpenDB());
    ASSERT_EQ(log_.Messages(LogLevel::Error).size(), 1u);
    EXPECT_NE(log_.Messages(LogLevel::Error)[0].find("LocalDbMgr: OpenDB failed: " + File(id).string()),
              std::string::npos)
        << log_.Messages(LogLevel::Error)[0];
    EXPECT_NE(log_.Messages(LogLevel::Error)[0].find("remove it with DeleteDB"), std::string::npos);
    // Commits give an error code (no session), nothing crashes.
    mgr_->m_ErrorOccurMaxCnt = 1;
    calls_.clear();
    Do(Replaces({{"a", "1"}}));
    Frame();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].code, 1);
    EXPECT_NE(calls_[0].msg.find("is not open"), std::string::npos);
    mgr_->DeleteDB();
    // The same database object is opened again without CreateDB. It still knows table "t", which
    // the restarted transaction needs in the new file.
    EXPECT_TRUE(mgr_->OpenDB());
    mgr_->RestartConsumeTransaction();
    Frame();
    // Only the retried record is there; for database 2 this also shows that none of the 200 old
    // ones came back.
    EXPECT_EQ(Records(), (std::vector<std::string>{"a=1"}));
    mgr_->Clear();
    mgr_->localDbExceptionCB = Recorder("exception");
    mgr_->localDbSuccessCB = Recorder("success");
  }
}

// ---------------------------------------------------------------------------------------------
// Stalls, Clear and replaced databases

TEST_F(LocalDbTest, ATransactionQueuedAfterCloseDBStallsUntilANewDatabaseAndARestart) {
  Open(1, {"t"});
  mgr_->CloseDB();
  int id = Do(Replaces({{"a", "1"}}));
  Frames(3);
  // Three frames give one line: a closed database stalls the head at once instead of being tried
  // up to the error limit.
  EXPECT_EQ(LogCount(kClosedLine), 1u);
  EXPECT_TRUE(calls_.empty());
  // The head still counts as being consumed, which keeps later transactions from starting in front
  // of it.
  EXPECT_TRUE(mgr_->InConsumeTransaction());
  Do(Replaces({{"b", "1"}}));  // waits behind the stalled head
  Frame();
  EXPECT_TRUE(calls_.empty());

  Open(1, {"t"});
  mgr_->RestartConsumeTransaction();
  Frames(2);
  // Two transactions with two callbacks each; index 1 is the commit callback of the one that
  // stalled.
  ASSERT_EQ(calls_.size(), 4u);
  EXPECT_EQ(calls_[1].which, "commit");
  EXPECT_EQ(calls_[1].id, id);
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1", "b=1"}));
}

// The same within one frame: the restart comes while the worker's answer for the closed database
// is still on its way, and the transaction is committed once that answer is in.
TEST_F(LocalDbTest, ARestartWhileTheClosedAnswerIsOnItsWayStillCommits) {
  Open(1, {"t"});
  mgr_->CloseDB();
  int id = Do(Replaces({{"a", "1"}}));
  // The worker's task was started for the closed database object, so opening a new one here does
  // not change the answer it gives.
  Open(1, {"t"});
  mgr_->RestartConsumeTransaction();
  // The first frame brings the closed answer and starts the commit again on the new database; the
  // second brings its result.
  Frames(2);
  EXPECT_EQ(LogCount(kClosedLine), 1u);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].which, "commit");
  EXPECT_EQ(calls_[1].id, id);
  EXPECT_EQ(calls_[1].code, 0);
  EXPECT_FALSE(mgr_->InConsumeTransaction());
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1"}));
}

TEST_F(LocalDbTest, AResultArrivingAfterClearIsDroppedAndTheNewQueueGoesOn) {
  Open();
  Do(Replaces({{"a", "1"}}));
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(5.0));  // committed; the result waits for the next frame
  mgr_->Clear();
  EXPECT_FALSE(mgr_->InConsumeTransaction());
  mgr_->localDbSuccessCB = Recorder("success");
  Open();
  int id = Do(Replaces({{"b", "1"}}));
  // One frame would do for "b" alone; the second gives a late result of "a" time to do harm if it
  // were not dropped.
  Frames(2);
  ASSERT_EQ(calls_.size(), 2u);  // only the new transaction's callbacks
  EXPECT_EQ(calls_[0].id, id);
  EXPECT_EQ(calls_[1].id, id);
  // Had the result of "a" been taken for the new head, "b" would have been removed without its own
  // callbacks.
  EXPECT_EQ(mgr_->QueuedCount(), 0u);
  EXPECT_EQ(mgr_->ErrorOccurCnt(), 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"a=1", "b=1"}));  // the first was committed before Clear
}

TEST_F(LocalDbTest, ClearWithNothingMadeAndCommitsBeforeOpenDBDoNotCrash) {
  mgr_->Clear();  // no database object yet
  mgr_->localDbExceptionCB = Recorder("exception");
  Do(Replaces({{"a", "1"}}));  // no database object: the commit finds none
  Frame();
  EXPECT_EQ(LogCount(kClosedLine), 1u);
  ASSERT_TRUE(mgr_->CreateDB(1));  // made, not opened: an error code, not a crash
  mgr_->RestartConsumeTransaction();
  // An unopened database is an ordinary failure, unlike a closed or absent one: it is tried up to
  // the limit of 3, one attempt per frame, and then reported once.
  Frames(3);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].which, "exception");
  EXPECT_EQ(calls_[0].code, 1);
  EXPECT_NE(calls_[0].msg.find("is not open; call OpenDB first"), std::string::npos);
}

// Counts this process's open descriptors for the file by following the links in /proc/self/fd, so
// it works only where that folder exists. The path has to match the link target exactly. Errors go
// into error codes, because a descriptor may be gone by the time its link is read.
int OpenDescriptorsOf(const fs::path& file) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    if (fs::read_symlink(e.path(), ec2) == file) ++n;
  }
  return n;
}

TEST_F(LocalDbTest, CreateDBOverAnOpenDatabaseClosesTheOldOne) {
  Open(1);
  Do(Replaces({{"a", "1"}}));
  Frame();
  // Makes the zero counts below mean something: they would also be zero if the path never matched
  // a link.
  ASSERT_GT(OpenDescriptorsOf(File(1)), 0);
  ASSERT_TRUE(mgr_->CreateDB(2));
  EXPECT_EQ(OpenDescriptorsOf(File(1)), 0);
  EXPECT_EQ(OpenDescriptorsOf(fs::path(File(1).string() + ".swp")), 0);
  ASSERT_TRUE(mgr_->EnsureTable("t"));
  ASSERT_TRUE(mgr_->OpenDB());
  Do(Replaces({{"b", "2"}}));
  Frame();
  EXPECT_EQ(Records(), (std::vector<std::string>{"b=2"}));
  RawDb old(File(1));
  // The old file still has its own record and nothing of "b", which went to database 2.
  EXPECT_EQ(old.One("SELECT group_concat(key) FROM t"), "a");
}

TEST_F(LocalDbTest, ClosingAndReplacingWhileTheWorkerIsBusyNeverReachesAClosedDatabase) {
  // Many tasks in flight while the main thread closes, clears and replaces the database.
  for (int round = 0; round < 20; ++round) {
    // The ids repeat as 0, 1, 2, so a file is opened again soon after an earlier round used it.
    Open(round % 3);
    for (int i = 0; i < 5; ++i) {
      Do(Replaces({{"a", "1"}}));
      mgr_->Query("t", [](std::vector<std::shared_ptr<DBKDItem>>) {});
    }
    // Odd rounds close the database and keep the queue, even rounds clear the queue as well. No
    // frame has run in between, so results of the round may still be on their way.
    if (round % 2) mgr_->CloseDB(); else mgr_->Clear();
    mgr_->localDbSuccessCB = nullptr;
    mgr_->localDbExceptionCB = nullptr;
    mgr_->RestartConsumeTransaction();
  }
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(10.0));
  Frames(2);
  // The test passes by getting here: no crash, no hang, and the worker idle within ten seconds.
  SUCCEED();
}

TEST_F(LocalDbTest, ResultsForAGoneManagerOrAGoneQueueAreDropped) {
  Open();
  Do(Replaces({{"a", "1"}}));
  mgr_.reset();  // the script let go of the manager with a commit in flight
  Frame();
  EXPECT_TRUE(calls_.empty());

  mgr_ = std::make_shared<LocalDbMgr>();
  mgr_->localDbSuccessCB = Recorder("success");
  Open();
  // The worker is held up until the main-thread queue's component is gone.
  auto gate = std::make_shared<std::promise<void>>();
  // The worker waits in this task until the gate is opened, so the commit queued next cannot
  // finish before the component is gone.
  GameStart::m_AsyncThreadTask->AsyncRun([wait = gate->get_future().share()] { wait.wait(); });
  Do(Replaces({{"b", "1"}}));
  engine::Destroy(GameStart::m_MainThreadTask.Get());
  // Steps the engine directly to carry out the destruction; Frame() would first wait for the
  // worker, which is held at the gate.
  engine_->Step(1.0 / 64.0);
  ASSERT_FALSE(GameStart::m_MainThreadTask);
  gate->set_value();
  ASSERT_TRUE(engine::BackgroundWork::WaitIdle(5.0));
  Frames(2);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "the MainThreadTask component has been destroyed"));
}

TEST_F(LocalDbTest, WithoutTheWorkerOrTheQueueNothingStartsAndTheQueueWaits) {
  Open();
  auto worker = GameStart::m_AsyncThreadTask;
  GameStart::m_AsyncThreadTask = nullptr;
  Do(Replaces({{"a", "1"}}));
  // Without a worker the callback is not called at all, while a query on a database that is not
  // open answers with an empty list.
  mgr_->Query("t", [](std::vector<std::shared_ptr<DBKDItem>>) { ADD_FAILURE(); });
  EXPECT_EQ(LogCount("store an AsyncThreadTask in GameStart.m_AsyncThreadTask"), 2u);
  // The transaction stays queued but is not marked as being consumed, so the next DoTransaction
  // can start it without a restart.
  EXPECT_FALSE(mgr_->InConsumeTransaction());
  GameStart::m_AsyncThreadTask = worker;
  Do(Replaces({{"b", "1"}}));
  Frames(2);
  // Both transactions commit, one per frame, with a success and a commit call each.
  EXPECT_EQ(calls_.size(), 4u);
}

}  // namespace
}  // namespace local_db_test
