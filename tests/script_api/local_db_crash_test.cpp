// Crash safety: a child process commits a stream of transactions and is killed (SIGKILL) at a
// random point; the database, reopened, holds every transaction that was reported committed,
// whole, and no transaction in part. Repeated a few dozen times on one database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "script_api/kd_database.h"
#include "tests/script_api/local_db_crash_data.h"
#include "tests/support/engine_fixture.h"

namespace local_db_test {
namespace {

using Vantor::LocalDb::KdDatabase;
using Vantor::LocalDb::KdRecord;

constexpr int kRuns = 30;

// Starts the child writing from transaction `first`; its standard output is `*out`.
pid_t StartChild(const std::string& root, int first, int* out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::string child = LOCAL_DB_CRASH_CHILD;
  std::string first_text = std::to_string(first);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(child.c_str(), child.c_str(), root.c_str(), first_text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  *out = fds[0];
  return pid;
}

// Reads whole lines as numbers until `count` have arrived or the pipe ends.
void ReadReported(int fd, std::string& pending, std::vector<int>& reported, std::size_t count) {
  char buf[256];
  while (reported.size() < count) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      reported.push_back(std::stoi(pending.substr(0, nl)));
    }
  }
}

TEST(LocalDbCrashTest, EveryReportedCommitSurvivesAKillAndNoneIsHalfApplied) {
  testing_support::TempDir dir;
  std::mt19937 rng(std::random_device{}());
  int next = 0;  // the first transaction not yet found in the database
  int kills_inside = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int out = -1;
    pid_t pid = StartChild(dir.Str(), next, &out);
    ASSERT_GT(pid, 0);
    std::vector<int> reported;
    std::string pending;
    // Let a random number of commits be reported, then kill at a random point of a later one
    // (the wait only picks the point: a commit takes a few milliseconds of syncing).
    ReadReported(out, pending, reported, std::uniform_int_distribution<std::size_t>(0, 4)(rng));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ReadReported(out, pending, reported, SIZE_MAX);  // what it wrote before it died counts too
    ::close(out);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << WEXITSTATUS(status);

    KdDatabase::SetRoot(dir.Str());
    KdDatabase db(1);
    std::string error;
    ASSERT_TRUE(db.DeclareTable("t", error)) << error;
    ASSERT_TRUE(db.Open(error)) << error;
    std::vector<KdRecord> records;
    ASSERT_TRUE(db.SelectAll("t", records, error)) << error;
    db.Close();

    std::map<std::string, engine::Bytes> found;
    for (auto& r : records) found[r.key] = r.data;
    int last = found.count("last") ? std::stoi(std::string(found["last"].begin(), found["last"].end())) : -1;
    if (!reported.empty()) {
      ASSERT_GE(last, reported.back()) << "a transaction reported committed was lost";
    }
    ASSERT_GE(last, next - 1) << "an earlier transaction was lost";
    kills_inside += last >= next && (reported.empty() || last > reported.back());
    // Every transaction up to `last` whole, none after it in part.
    ASSERT_EQ(found.size(), static_cast<std::size_t>((last + 1) * kCrashRecords + (last >= 0 ? 1 : 0)));
    for (int n = 0; n <= last; ++n) {
      for (int j = 0; j < kCrashRecords; ++j) {
        auto it = found.find(CrashKey(n, j));
        ASSERT_NE(it, found.end()) << "transaction " << n << " is missing record " << j;
        ASSERT_TRUE(it->second == CrashRecordData(n, j)) << "transaction " << n << " record " << j;
      }
    }
    next = last + 1;
  }
  EXPECT_GT(next, kRuns / 2);  // the children got far enough to be killed while committing
  RecordProperty("committed_but_unreported", kills_inside);
}

}  // namespace
}  // namespace local_db_test
