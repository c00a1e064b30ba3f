// A child process that is killed (SIGKILL) in the middle of a write leaves
// each database whole: PRAGMA integrity_check says "ok", a replaced table
// holds the old rows or the new ones, never a mix, and nothing committed
// before is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/doubles/memory_secret_store.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/secret_columns.hpp"
#include "platform/folders/folders.hpp"
#include "platform/secret_store/secret_store.hpp"
#include "support/temp_home.hpp"
#include "logger/log_db_batch.hpp"
#include "logger/logger_state.hpp"

namespace vx {
namespace {

namespace crud = db_crud::blocking;
using namespace std::chrono_literals;

// What the child reports after each commit: one number per commit.
class Progress {
 public:
  // The pipe has to exist before the fork, so that both processes hold its two ends.
  Progress() { EXPECT_EQ(::pipe(fds_), 0); }
  // An end already closed by child_side or parent_side is marked -1 and skipped, so no descriptor
  // is closed twice.
  ~Progress() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void child_side() {
    ::close(fds_[0]);
    fds_[0] = -1;
  }
  // The parent must give up its writing end. While it held one, the pipe would never reach its
  // end, and next() would block forever once the child is dead.
  void parent_side() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Eight bytes are far below the size up to which a pipe write is atomic, so a kill leaves a
  // whole number or none.
  void report(std::int64_t n) { (void)!::write(fds_[1], &n, sizeof n); }
  // Blocks until a report comes; false at the end of the pipe.
  bool next(std::int64_t& n) { return ::read(fds_[0], &n, sizeof n) == sizeof n; }

 private:
  int fds_[2] = {-1, -1};
};

// The child's own storage set-up: the pool and the keys exist only there.
void child_storage() {
  // The parent needs none of these keys: its checks read only uids and row counts.
  db::set_secret_stores_for_tests(secret_store::make_memory_store(),
                                  secret_store::make_memory_store());
  db::PoolSettings s;
  s.max_size = 2;
  s.wait = 2000ms;
  db::reset_db_pool_for_tests(s);
  auto locked = db::lock_db_pool();
  // Leaves with _exit because the child is a copy of the test process: a normal exit would run
  // that copy's exit handlers. The early end closes the pipe, and the parent then sees a child
  // that was not killed.
  if (!locked.pool()) ::_exit(3);
  auto c = locked.pool()->get();
  if (!c || !db::create_tables(c->handle())) ::_exit(4);
}

// Starts `work` in a child that reports through `progress`; once `reports`
// reports came in, waits a random moment and kills it. Gives every report.
template <class Work>
std::vector<std::int64_t> kill_mid_work(Work work, int reports, std::mt19937& rng) {
  Progress progress;
  const pid_t pid = ::fork();
  if (pid == 0) {
    progress.child_side();
    // The writers print a line per transaction.
    if (int null_fd = ::open("/dev/null", O_WRONLY); null_fd >= 0) ::dup2(null_fd, 1);
    // The work loops until the kill or a failed write, so coming back from it also counts as a
    // failure in the parent.
    work(progress);
    ::_exit(0);
  }
  progress.parent_side();
  std::vector<std::int64_t> seen;
  std::int64_t n = 0;
  while (static_cast<int>(seen.size()) < reports && progress.next(n)) seen.push_back(n);
  // A delay of 0 to 30 ms lets the kill land at different points of a write.
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
  while (progress.next(n)) seen.push_back(n);
  // Reports sent between the last wait and the kill were still in the pipe and are drained above,
  // so the last element is the newest commit the child announced.
  return seen;
}

// The temporary home exists before the fork, so parent and child use the same files. The fixed
// seed repeats the delays, though not the exact point of each kill.
class CrashSafetyTest : public ::testing::Test {
 protected:
  // Opens the file directly, without the program's pool. SQLite recovers from an interrupted
  // transaction when the file is next read, so the checks see the state after recovery. The caller
  // closes the handle.
  sqlite3* open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    return db;
  }
  // Gives the first column of each row, with NULL as an empty string. If the statement cannot be
  // prepared, the list is empty and finalizing the null statement does nothing.
  static std::vector<std::string> texts(sqlite3* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      auto* t = sqlite3_column_text(st, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
  }
  static void expect_whole(sqlite3* db) {
    // A sound database gives the single row "ok"; a damaged one lists its problems instead.
    EXPECT_EQ(texts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  }
  test_support::TempHome home_;
  std::mt19937 rng_{20261227};
};

TEST_F(CrashSafetyTest, KilledMirrorReplacementLeavesTheOldOrTheNewMirror) {
  constexpr int kRows = 300;
  for (int round = 0; round < 4; ++round) {
    // Waits for 2 to 5 reports depending on the round, so at least one replacement of this round
    // is committed before the kill. Later rounds start on the file the previous kill left behind.
    auto reports = kill_mid_work(
        [&](Progress& p) {
          child_storage();
          for (std::int64_t g = 0;; ++g) {
            std::vector<ApiCredentialsStructure> mirror;
            for (int i = 0; i < kRows; ++i) {
              // Each uid carries its mirror's number: row 12 of mirror 7 is "g7-12".
              mirror.push_back(
                  {"g" + std::to_string(g) + "-" + std::to_string(i), std::string(200, 'c'), 0});
            }
            if (!crud::update_encryptedcredentials(mirror)) ::_exit(5);
            // Sent only after the write has returned, so a reported number stands for a committed
            // mirror.
            p.report(g);
          }
        },
        2 + round, rng_);
    ASSERT_FALSE(reports.empty());
    sqlite3* db = open(home_.database_file());
    expect_whole(db);
    auto uids = texts(db, "SELECT uid FROM EncryptedPass");
    ASSERT_EQ(uids.size(), static_cast<std::size_t>(kRows)) << "round " << round;
    std::set<std::string> generations;
    for (const auto& uid : uids) generations.insert(uid.substr(0, uid.find('-')));
    ASSERT_EQ(generations.size(), 1u) << "a mix of two mirrors";
    // "g7-12" was cut to "g7" above and gives 7 here. If 6 was the last report, 6 and 7 are both
    // right, as the kill can fall between a commit and its report.
    const std::int64_t kept = std::stoll(generations.begin()->substr(1));
    // The last reported mirror, or the one committed just before the kill.
    EXPECT_GE(kept, reports.back());
    EXPECT_LE(kept, reports.back() + 1);
    sqlite3_close(db);
  }
}

TEST_F(CrashSafetyTest, KilledBulkAddKeepsEveryCommittedBatchAndNoHalfBatch) {
  constexpr int kBatch = 50;
  std::int64_t before = 0;
  for (int round = 0; round < 4; ++round) {
    auto reports = kill_mid_work(
        [&](Progress& p) {
          child_storage();
          // The child works on its forked copy of before, so its counting never reaches the
          // parent.
          std::int64_t total = before;
          for (int b = 0;; ++b) {
            std::vector<PassData> list;
            for (int i = 0; i < kBatch; ++i) {
              PassData d;
              // Round, batch and index make each uid unique, so the DISTINCT count below would
              // expose a batch stored twice.
              d.uid =
                  "r" + std::to_string(round) + "-" + std::to_string(b) + "-" + std::to_string(i);
              d.name = "n";
              d.url = "https://site.example/";
              d.data = std::string(300, 'd');
              list.push_back(std::move(d));
            }
            if (!crud::create_pass_bulk(list)) ::_exit(5);
            total += kBatch;
            p.report(total);
          }
        },
        3, rng_);
    ASSERT_FALSE(reports.empty());
    sqlite3* db = open(home_.database_file());
    expect_whole(db);
    const auto count = std::stoll(texts(db, "SELECT COUNT(*) FROM Pass").at(0));
    // With 150 reported, 150 and 200 rows are right, while 170 would mean a torn batch.
    EXPECT_EQ(count % kBatch, 0) << "half a batch stayed";
    EXPECT_GE(count, reports.back()) << "a committed batch was lost";
    EXPECT_LE(count, reports.back() + kBatch);
    EXPECT_EQ(std::stoll(texts(db, "SELECT COUNT(DISTINCT uid) FROM Pass").at(0)), count);
    // Takes the real count, not the last report: if 150 was reported but 200 rows are stored, the
    // next child has to count on from 200.
    before = count;
    sqlite3_close(db);
  }
}

TEST_F(CrashSafetyTest, KilledLogBatchKeepsEveryCommittedBatch) {
  constexpr int kBatch = 20;
  std::int64_t before = 0;
  for (int round = 0; round < 4; ++round) {
    auto reports = kill_mid_work(
        [&](Progress& p) {
          // The log has a database of its own, so the logger's start takes the place of
          // child_storage.
          if (!logger_init_blocking()->logger) ::_exit(4);
          std::int64_t total = before;
          for (;;) {
            std::vector<LogMessage> batch;
            for (int i = 0; i < kBatch; ++i) {
              LogMessage m;
              m.message = "page record " + std::to_string(total + i);
              m.file = "page.js";
              m.object = nlohmann::json{{"pad", std::string(200, 'x')}};
              batch.push_back(std::move(m));
            }
            // No result is checked here, and the total grows regardless; a batch that was not
            // stored shows up as a count below the last report.
            write_logs_to_db_blocking(std::move(batch), "test-version");
            total += kBatch;
            p.report(total);
          }
        },
        3, rng_);
    ASSERT_FALSE(reports.empty());
    auto folder = folders::find_data_folder();
    ASSERT_TRUE(folder);
    sqlite3* db = open(*folder / folders::kLogDatabaseFileName);
    expect_whole(db);
    const auto count = std::stoll(texts(db, "SELECT COUNT(*) FROM logs").at(0));
    // This holds only while nothing but these batches of 20 adds rows to the table, the logger's
    // own start included.
    EXPECT_EQ(count % kBatch, 0) << "half a batch stayed";
    EXPECT_GE(count, reports.back());
    EXPECT_LE(count, reports.back() + kBatch);
    before = count;
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace vx
