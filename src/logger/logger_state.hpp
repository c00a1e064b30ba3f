#pragma once
// LOGGER: the logger's state for the run, made once by logger_init: the
// `logs` table of the log database is made sure of and the run's CSV file
// ("log_" + UTC start time + ".csv" in the data folder, 0600) is opened.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/log_time.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

inline constexpr std::string_view kCreateLogsTableSql =
    "\n                        CREATE TABLE IF NOT EXISTS logs (\n"
    "                            id INTEGER PRIMARY KEY,\n"
    "                            version_name TEXT NOT NULL,\n"
    "                            timestamp TEXT NOT NULL,\n"
    "                            level TEXT NOT NULL,\n"
    "                            file TEXT NOT NULL,\n"
    "                            lineno TEXT NOT NULL,\n"
    "                            message TEXT NOT NULL,\n"
    "                            object TEXT\n"
    "                        )\n                    ";

namespace logger {

// Appends rows to the run's CSV file; the caller flushes after its rows so
// that they are in the file before it goes on.
class CsvFileWriter {
 public:
  CsvFileWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    buffer_.reserve(8192);
  }
  ~CsvFileWriter();
  CsvFileWriter(const CsvFileWriter&) = delete;
  CsvFileWriter& operator=(const CsvFileWriter&) = delete;

  void write_row(const std::vector<std::string_view>& fields);
  // False when the file refused the bytes (for example a full disk); they are dropped.
  bool flush();
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
  std::string buffer_;
};

}  // namespace logger

struct Logger {
  std::mutex file_writer_mutex;
  std::unique_ptr<logger::CsvFileWriter> file_writer;  // null: rows are not written
};

// What LOGGER holds: a Logger, or none when the log database was unusable at
// start; never replaced during the run.
struct LoggerCell {
  std::unique_ptr<Logger> logger;
};

// Sets LOGGER on the first call (printing and reporting every failure) and
// returns it; later calls return the same cell. Blocks: run it on the
// blocking pool.
std::shared_ptr<LoggerCell> logger_init_blocking();
Task<std::shared_ptr<LoggerCell>> logger_init();

// True when LOGGER holds a Logger (made first when needed).
Task<bool> logger_initialized();

// The file name of the run's CSV file for a start at that instant (UTC).
std::string run_csv_file_name(logger::LogInstant instant);

namespace logger::testing {
// The path of the run's CSV file, when one is open.
std::optional<std::string> run_csv_path();
// Forgets LOGGER so that the next record makes it again.
void reset_logger_cell();
}  // namespace logger::testing

}  // namespace vx
