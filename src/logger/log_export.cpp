/*
 * Exports the log table as CSV and saves it in the download folder. Pending records are first
 * flushed to the database, then a blocking worker reads the rows into one string, and a second one
 * writes that string to disk. Database and file errors travel as text in a Result until the
 * command turns them into its JSON answer. Progress goes both to plain console lines and to the
 * log itself.
 */
#include "logger/log_export.hpp"

#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/folders/folders.hpp"
#include "base/errors/app_error.hpp"
#include "logger/csv_text.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_capture.hpp"
#include "logger/log_db_batch.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/log_record.hpp"
#include "logger/log_writer.hpp"
#include "logger/write_log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

constexpr const char* kCommandFile = "src/front_commands";

void print_plain(const std::string& text) {
  logger::testing::capture_output(logger::testing::Output::Console, text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed so that the line appears at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}

Result<std::string, std::string> build_csv_text() {
  auto pool = log_db_pool();
  if (!pool) {
    print_plain("export_logs_as_csv: pool not available");
    return err(std::string("Log database not available"));
  }
  print_plain("export_logs_as_csv: pool available, acquiring connection");
  auto lease = pool->borrow();
  if (!lease) {
    print_plain(fmt::format("export_logs_as_csv: connection error: {}", lease.error()));
    return err(lease.error());
  }
  // Declared after the lease, so it is destroyed first: the statement is finalized before its
  // connection can go back to the pool.
  std::optional<SQLite::Statement> select;
  try {
    select.emplace(lease->db(), std::string(kExportSelectSql));
  } catch (const std::exception& e) {
    print_plain(fmt::format("export_logs_as_csv: prepare error: {}", e.what()));
    return err(std::string(e.what()));
  }
  std::string csv(kExportHeaderLine);
  std::size_t rows = 0;
  try {
    while (select->executeStep()) {
      // The seven columns must match kExportSelectSql and kExportHeaderLine in number and order.
      for (int column = 0; column < 7; ++column) {
        SQLite::Column value = select->getColumn(column);
        // One NULL or numeric value fails the whole export. Columns count from 0 and rows from 1,
        // so a bad level in the first row reads "column 2 of row 1".
        if (!value.isText()) {
          return err(fmt::format("column {} of row {} is not text", column, rows + 1));
        }
        if (column > 0) csv += ',';
        csv += csv_quote_field(value.getString());
      }
      csv += '\n';
      ++rows;
    }
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
  print_plain(fmt::format("export_logs_as_csv: exported {} rows, csv bytes={}", rows, csv.size()));
  return csv;
}

// For ENOENT on Linux this gives "No such file or directory (os error 2)".
std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

// Creates or replaces the file, private to the user; a link in its place is
// refused rather than followed out of the folder.
Result<Unit, std::string> write_private_file(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return err(os_error_text(errno));
  // The mode given to open does not affect a file that already existed, so it is set again on the
  // descriptor.
  if (::fchmod(fd, 0600) != 0) {
    // Saved first because close may overwrite errno.
    int code = errno;
    ::close(fd);
    return err(os_error_text(code));
  }
  std::size_t done = 0;
  // write may accept only part of the data: if 4096 of 10000 bytes are taken, the next call starts
  // at byte 4096.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno and would repeat forever, so it counts as an I/O error.
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return err(os_error_text(code));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return err(os_error_text(errno));
  return Unit{};
}

}  // namespace

// The order matters: wait for the writer, drain the buffer, store the batch, then read the table.
// Reading earlier would miss the newest records. The result of the wait is ignored, so a writer
// that does not finish in time does not stop the export.
Task<Result<std::string, std::string>> export_logs_as_csv() {
  auto rt = get_runtime_handle();
  // Records handed to the writer before the export are in the buffer first.
  auto wait_for_writer = [] { (void)logger::wait_for_writer(std::chrono::seconds(5)); };
  co_await run_blocking(*rt, std::move(wait_for_writer));
  auto pending = log_buffer_drain();
  print_plain(fmt::format("export_logs_as_csv: buffer had {} pending entries", pending.size()));
  if (!pending.empty()) {
    std::string version = version_name();
    co_await write_logs_to_db(std::move(pending), std::move(version));
  }
  // run_blocking needs a default-constructible result.
  auto build = [] { return std::optional<Result<std::string, std::string>>(build_csv_text()); };
  auto csv = co_await run_blocking(*rt, std::move(build));
  co_return std::move(*csv);
}

std::string export_safe_mobile_number(std::string_view mobileno) {
  std::string out;
  out.reserve(mobileno.size());
  // Works byte by byte: "+49 170/1" becomes "+49_170_1", and a two-byte UTF-8 letter becomes two
  // underscores. No slash survives, so the number cannot change the folder.
  for (char c : mobileno) out += (c >= '0' && c <= '9') || c == '+' ? c : '_';
  // "unknown" (nobody logged in) keeps its word, as does an empty number.
  if (mobileno == "unknown" || out.empty()) return "unknown";
  return out;
}

// For example "Vormilex_Desktop_unknown_20240102_030405.csv". The time has whole seconds, so two
// exports for one number within a second share a name.
std::string export_file_name(std::string_view mobileno, logger::LogInstant instant,
                             std::int32_t utc_offset_seconds) {
  return fmt::format("Vormilex_Desktop_{}_{}.csv", export_safe_mobile_number(mobileno),
                     logger::format_file_time(instant, utc_offset_seconds));
}

Task<nlohmann::json> export_logs(std::string mobileno) {
  log_record("front_commands exportlogs called", LogLevel::Info, std::nullopt, kCommandFile);
  auto csv = co_await export_logs_as_csv();
  if (!csv) {
    log_record("front_commands exportlogs csv error", LogLevel::Error,
               nlohmann::json{{"error", json_string_value(csv.error())}}, kCommandFile);
    co_return nlohmann::json{{"result", "error"}, {"message", json_string_value(csv.error())}};
  }
  auto now = logger::local_now();
  std::string name = export_file_name(mobileno, now.instant, now.utc_offset_seconds);
  std::string path = (folders::download_folder() / name).string();
  auto rt = get_runtime_handle();
  // Captures by reference, so path and csv must stay in this frame until the await below has
  // finished.
  auto write = [&path, &csv] {
    return std::optional<Result<Unit, std::string>>(write_private_file(path, csv.value()));
  };
  auto written_slot = co_await run_blocking(*rt, std::move(write));
  auto& written = *written_slot;
  if (!written) {
    log_record("front_commands exportlogs write error", LogLevel::Error,
               nlohmann::json{{"error", json_string_value(written.error())}}, kCommandFile);
    co_return nlohmann::json{{"result", "error"}, {"message", json_string_value(written.error())}};
  }
  logger::testing::capture_output(logger::testing::Output::ExportFile, csv.value());
  log_record("front_commands exportlogs file written", LogLevel::Info,
             nlohmann::json{{"path", json_string_value(path)}}, kCommandFile);
  co_return nlohmann::json{{"result", "ok"}, {"path", json_string_value(path)}};
}

}  // namespace vx
