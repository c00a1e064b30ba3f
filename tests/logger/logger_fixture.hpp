/*
 * Builds the surroundings a logger test runs in and offers helpers to read back what was logged.
 * SetUp points the folder lookup at a new temporary tree and installs a runtime before it starts
 * the capture; TearDown waits for pending output, then takes these apart. A test logs through the
 * code it checks, calls written(), and only then reads files, db_rows() or the captured lines.
 */
#pragma once
// A fresh logger run per test: private data and download folders, a small
// runtime, and a capture of every output.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/folders.hpp"
#include "records/json_forms/date_time.hpp"
#include "logger/log_capture.hpp"
#include "logger/log_message_record.hpp"
#include "logger/log_writer.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::logger::test {

namespace fs = std::filesystem;
using testing::CapturedLine;
using testing::LogCapture;
using testing::Output;

inline fs::path make_temp_folder() {
  // mkdtemp replaces the six X's inside this buffer, so the string must be writable and holds the
  // finished path afterwards.
  std::string pattern = (fs::temp_directory_path() / "vx_logger_test_XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return fs::path(pattern);
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline unsigned file_mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// 2026-04-02T10:00:12Z seen at +05:30, that is 15:30:12 local.
inline LocalDateTime fixed_time(std::int32_t offset_seconds = 19800, std::uint32_t nanos = 0) {
  // Ten hours and twelve seconds are 36012 seconds into the day; adding the offset of 19800 gives
  // 55812, the local time above.
  std::int64_t secs = days_from_civil(2026, 4, 2) * 86400 + 10 * 3600 + 12;
  return LocalDateTime{UtcDateTime{secs, nanos}, offset_seconds};
}

inline LogMessage page_record(std::string message, LogLevel level = LogLevel::Info,
                              std::optional<nlohmann::json> object = std::nullopt) {
  LogMessage m;
  m.message = std::move(message);
  m.level = level;
  m.object = std::move(object);
  m.file = "settings.js";
  m.lineno = 3;
  m.is_prod = true;
  m.is_console = false;
  return m;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VORMILEX_DB_POOL_WAIT_S", "1", 1);
    testing::reset_logger_state();
    root_ = make_temp_folder();
    data_ = root_ / "data";
    download_ = root_ / "Downloads";
    fs::create_directories(download_);
    folders::set_folder_override(data_, download_);
    runtime_ = std::make_shared<Runtime>(2, 2);
    set_runtime_handle(runtime_);
    capture_ = std::make_unique<LogCapture>();
  }

  void TearDown() override {
    EXPECT_TRUE(testing::wait_until_written());
    // The global handle goes before the shutdown, so no new caller can fetch a runtime that has
    // stopped.
    reset_runtime_handle_for_tests();
    runtime_->shutdown();
    runtime_.reset();
    testing::reset_logger_state();
    capture_.reset();
    folders::set_folder_override(std::nullopt);
    std::error_code ec;
    // A test may have taken rights away from the root, which would block the removal; the
    // error_code forms keep the cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  void written() { ASSERT_TRUE(testing::wait_until_written()); }

  // Runs a task on the test's runtime and waits for it.
  template <class T>
  T run(Task<T> task) {
    return runtime_->block_on(std::move(task));
  }

  fs::path log_db_path() const { return data_ / folders::kLogDatabaseFileName; }

  struct Row {
    std::int64_t id;
    std::vector<std::string> columns;  // version_name .. object
  };
  std::vector<Row> db_rows() {
    std::vector<Row> rows;
    // Read-only and without the create flag: a missing database throws instead of appearing as a
    // new empty file.
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db,
                        "SELECT id, version_name, timestamp, level, file, lineno, message, object "
                        "FROM logs ORDER BY id");
    while (q.executeStep()) {
      Row r{q.getColumn(0).getInt64(), {}};
      for (int c = 1; c < 8; ++c) {
        // NULL gets a text of its own, apart from an empty string. Column 0 is the id, so column
        // 6, the message, lands at index 5.
        r.columns.push_back(q.getColumn(c).isNull() ? "<NULL>" : q.getColumn(c).getString());
      }
      rows.push_back(std::move(r));
    }
    return rows;
  }

  std::size_t count_console(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& t : capture_->texts(Output::Console)) n += t == text;
    return n;
  }

  fs::path root_, data_, download_;
  std::shared_ptr<Runtime> runtime_;
  std::unique_ptr<LogCapture> capture_;
};

}  // namespace vx::logger::test
