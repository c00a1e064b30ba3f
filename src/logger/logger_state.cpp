/*
 * Builds the logger state once per run and writes the CSV rows. The first logger_init_blocking
 * call creates the cell under logger_mutex: it borrows a database connection, ensures the table
 * exists, then opens the CSV file in the data folder. Failures handled along the way are printed
 * and reported, and decide how much is usable: no connection means no Logger, while no folder or
 * file means a Logger without a file_writer. Rows collect in the writer's memory until flush sends
 * them to the file.
 */
#include "logger/logger_state.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders/folders.hpp"
#include "base/errors/app_error.hpp"
#include "logger/console_output.hpp"
#include "logger/csv_text.hpp"
#include "logger/error_report.hpp"
#include "logger/log_capture.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/settings/dotenv.hpp"

namespace vx {
namespace logger {

CsvFileWriter::~CsvFileWriter() {
  // Rows still in memory must reach the descriptor before it is closed.
  flush();
  ::close(fd_);
}

void CsvFileWriter::write_row(const std::vector<std::string_view>& fields) {
  std::size_t before = buffer_.size();
  append_csv_row(buffer_, fields);
  // Captures only the new row: if the buffer grew from 120 to 170 bytes, the last 50 are passed
  // on.
  testing::capture_output(testing::Output::CsvFile, std::string_view(buffer_).substr(before));
}

bool CsvFileWriter::flush() {
  std::size_t done = 0;
  bool ok = true;
  while (done < buffer_.size()) {
    // write may accept only a part: of 8000 bytes it may take 5000, and the next turn offers the
    // remaining 3000. An interrupted call is retried; a zero result counts as failure, so the loop
    // cannot spin.
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cleared after a failure too, so bytes that already reached the file are not written twice by
  // the next flush.
  buffer_.clear();
  return ok;
}

}  // namespace logger

namespace {

// Never destroyed: the writer thread may still use it while the process exits.
struct LoggerGlobals {
  std::mutex logger_mutex;
  std::shared_ptr<LoggerCell> logger_cell;
};
LoggerGlobals& globals() {
  static auto* g = new LoggerGlobals;
  return *g;
}

std::string os_error_description(int code) {
  // Doubled braces are fmt's escape for a single brace in the output.
  return fmt::format("Os {{\n    code: {},\n    message: \"{}\",\n}}", code, std::strerror(code));
}

std::unique_ptr<logger::CsvFileWriter> open_run_csv(const std::filesystem::path& folder) {
  std::string path = (folder / run_csv_file_name(logger::local_now().instant)).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // The mode given to open applies only to a newly created file, so fchmod sets 0600 on an
  // existing one as well.
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    // Saved first, because close and the printing below can change errno.
    int code = errno;
    if (fd >= 0) ::close(fd);
    logger::print_line("Logger failed to open csv file , " + os_error_description(code),
                       logger::kRed);
    forward_to_error_report("Logger failed to open csv file", LogLevel::Error,
                            error_object(std::strerror(code)));
    return nullptr;
  }
  // The writer now owns the descriptor and closes it in its destructor.
  return std::make_unique<logger::CsvFileWriter>(fd, std::move(path));
}

// Runs with logger_mutex held, so nothing called from here may enter logger_init_blocking on the
// same thread: the mutex is not recursive.
std::shared_ptr<LoggerCell> build_logger_cell() {
  (void)settings::load_dotenv();
  auto cell = std::make_shared<LoggerCell>();
  auto pool = log_db_pool();
  if (!pool) {
    logger::print_line("Logger Database connection pool is not available.", logger::kRed);
    forward_to_error_report("Logger Database connection pool is not available", LogLevel::Error,
                            std::nullopt);
    return cell;
  }
  auto lease = pool->borrow();
  if (!lease) {
    logger::print_line("Logger Failed to get connection from pool: " + lease.error(), logger::kRed);
    forward_to_error_report("Logger Failed to get connection from pool", LogLevel::Error,
                            error_object(lease.error()));
    return cell;
  }
  // A failure here is not final: the Logger is still made, so console and CSV output go on.
  try {
    lease->db().exec(std::string(kCreateLogsTableSql));
  } catch (const std::exception& e) {
    logger::print_line(std::string("Logger Failed to create table: ") + e.what(), logger::kRed);
    forward_to_error_report("Logger Failed to create table", LogLevel::Error,
                            error_object(e.what()));
  }
  auto logger = std::make_unique<Logger>();
  auto folder = folders::data_folder();
  if (!folder) {
    logger::print_line("Logger failed to get data directory , " + folder.error().debug_pretty(),
                       logger::kRed);
    forward_to_error_report("Logger failed to get data directory", LogLevel::Error,
                            error_object(folder.error().display()));
  } else {
    logger::print_line("Logger created data directory", logger::kPaleGreen);
    logger->file_writer = open_run_csv(*folder);
  }
  cell->logger = std::move(logger);
  return cell;
}

}  // namespace

std::string run_csv_file_name(logger::LogInstant instant) {
  // Offset 0 keeps the name in UTC; the epoch gives "log_19700101_000000.csv". Two starts within
  // one second share a name, and O_APPEND then adds to the same file.
  return "log_" + logger::format_file_time(instant, 0) + ".csv";
}

std::shared_ptr<LoggerCell> logger_init_blocking() {
  std::lock_guard lock(globals().logger_mutex);
  // A cell without a Logger is kept as well, so a failed start is not tried again on each record.
  if (!globals().logger_cell) globals().logger_cell = build_logger_cell();
  return globals().logger_cell;
}

Task<std::shared_ptr<LoggerCell>> logger_init() {
  auto rt = get_runtime_handle();
  auto init = [] { return logger_init_blocking(); };
  // Building the cell does blocking database and file work, so it runs on the blocking pool
  // instead of the coroutine's thread.
  co_return co_await run_blocking(*rt, std::move(init));
}

Task<bool> logger_initialized() {
  auto cell = co_await logger_init();
  co_return cell->logger != nullptr;
}

namespace logger::testing {

std::optional<std::string> run_csv_path() {
  std::lock_guard lock(globals().logger_mutex);
  if (!globals().logger_cell || !globals().logger_cell->logger) return std::nullopt;
  // Lock order is logger_mutex, then file_writer_mutex; code holding the second must not ask for
  // the first.
  std::lock_guard file_lock(globals().logger_cell->logger->file_writer_mutex);
  if (!globals().logger_cell->logger->file_writer) return std::nullopt;
  return globals().logger_cell->logger->file_writer->path();
}

void reset_logger_cell() {
  std::lock_guard lock(globals().logger_mutex);
  // Drops only the global reference. A batch in progress holds its own, and the CSV file closes
  // when the last one goes.
  globals().logger_cell.reset();
}

}  // namespace logger::testing
}  // namespace vx
