/*
 * Carries log records from callers to the console, the CSV file and the database buffer through
 * one detached thread. write_log_record stamps a record on the caller's thread and pushes it to
 * the process-wide WriterQueue, or prints it at once when there is no runtime. The thread takes
 * the whole backlog in one swap and passes it to handle_log_records, which redacts, formats and
 * routes each record. Waiting compares two counters, records pushed and records done, so a wait
 * covers what was queued before it began.
 */
#include "logger/log_writer.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/errors/json_text.hpp"
#include "logger/console_output.hpp"
#include "logger/error_report.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/log_level_names.hpp"
#include "logger/log_time.hpp"
#include "logger/logger_state.hpp"
#include "logger/redaction.hpp"
#include "logger/write_log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

// mutex_ guards every other field. The batch being handled belongs to the thread alone, so callers
// can push while output is in progress.
class WriterQueue {
 public:
  void push(LogMessage record) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      // The thread starts with the first record. Testing the flag under the lock keeps two callers
      // from starting two threads.
      if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();
      }
      queue_.push_back(std::move(record));
      ++pushed_;
      // A wake-up is needed only while the thread sleeps; a busy or newly started one checks
      // queue_ under the lock before it waits, so it finds this record by itself.
      wake = sleeping_;
    }
    if (wake) wakeup_.notify_one();
  }

  bool wait_handled(std::chrono::milliseconds max) {
    std::unique_lock lock(mutex_);
    // The target is fixed on entry, so later pushes do not prolong the wait. With 5 pushed and 3
    // done it waits for done_ to reach 5, even if 2 more arrive meanwhile.
    const std::uint64_t target = pushed_;
    return handled_.wait_for(lock, max, [&] { return done_ >= target; });
  }

 private:
  void run() {
    std::vector<LogMessage> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      // The loop also covers spurious wake-ups. wait releases the mutex while it sleeps, so a
      // pusher that gets the lock then sees sleeping_ as true.
      while (queue_.empty()) {
        sleeping_ = true;
        wakeup_.wait(lock);
        sleeping_ = false;
      }
      // Takes the backlog in push order and leaves queue_ the emptied vector, whose capacity is
      // reused.
      batch.swap(queue_);
      lock.unlock();
      const std::size_t n = batch.size();
      try {
        handle_log_records(batch);
      } catch (const std::exception& e) {
        // The writer must outlive any one bad batch; its records are lost.
        logger::print_line(std::string("Logger failed to write records: ") + e.what(),
                           logger::kRed);
      }
      batch.clear();
      lock.lock();
      // Counted after a failed batch too; otherwise waiters would run into their time-out over
      // records that are already lost.
      done_ += n;
      handled_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wakeup_;
  std::condition_variable handled_;
  std::vector<LogMessage> queue_;
  bool started_ = false;
  bool sleeping_ = false;
  std::uint64_t pushed_ = 0;
  std::uint64_t done_ = 0;
};

// Never destroyed: the writer thread may outlive static destruction.
WriterQueue& writer_queue() {
  static WriterQueue* q = new WriterQueue;
  return *q;
}

// Uses the offset stored with the record, so the text shows the wall clock where and when it was
// stamped; a record without a timestamp gets the current time.
std::string timestamp_text(const LogMessage& r) {
  if (r.timestamp) {
    return logger::format_log_time(logger::instant_of(r.timestamp->utc),
                                   r.timestamp->offset_seconds);
  }
  auto now = logger::local_now();
  return logger::format_log_time(now.instant, now.utc_offset_seconds);
}

std::string console_line(const std::string& version, const std::string& timestamp,
                         std::string_view level, const std::string& location,
                         const std::string& message) {
  std::string line;
  // Of the extra 24 characters, 9 are the fixed punctuation and spaces, which leaves 15 for the
  // level name.
  line.reserve(version.size() + timestamp.size() + location.size() + message.size() + 24);
  line += '[';
  line += version;
  line += "] - ";
  line += timestamp;
  line += ' ';
  line += level;
  line += ' ';
  line += location;
  line += ": ";
  line += message;
  return line;
}

logger::ConsoleStyle level_style(LogLevel level) {
  return logger::ConsoleStyle{logger::level_colour(level), std::nullopt, false};
}

// Without a runtime (early start, tests of other modules) nothing can be
// written to files: the record is printed on the console only, at once.
void print_console_only(LogMessage r) {
  // This path bypasses handle_log_records, so it has to redact the object itself.
  if (r.object) logger::redact_secrets(*r.object);
  std::string out;
  std::string location = r.file + ":" + std::to_string(r.lineno);
  logger::append_line(out,
                      console_line(version_name(), timestamp_text(r),
                                   logger::level_written_name(r.level), location, r.message),
                      level_style(r.level));
  if (r.object) logger::append_line(out, "Object: " + compact_json(*r.object), logger::kBrightCyan);
  logger::print_buffered(out);
}

}  // namespace

LogMessage stamp_log_message(std::string message, LogLevel level,
                             std::optional<nlohmann::json> object, std::string file,
                             std::uint32_t line) {
  LogMessage r;
  r.message = std::move(message);
  r.level = level;
  r.object = std::move(object);
  // Stamped before queueing, so time spent in the backlog does not shift the logged time.
  r.timestamp = logger::local_date_time_now();
  r.file = std::move(file);
  r.lineno = line;
  r.is_prod = false;
  r.is_console = true;
  return r;
}

void write_log_record(std::string message, std::optional<LogLevel> level,
                      std::optional<nlohmann::json> object, std::optional<std::string> file,
                      std::optional<std::uint32_t> line) {
  std::string file_text = file ? std::move(*file) : std::string(kUnknownFileText);
  // A case-sensitive substring match: "src/libcurl/easy.c" is dropped before anything is stamped
  // or queued.
  if (file_text.find(kHttpClientLibraryName) != std::string::npos) return;
  LogMessage r = stamp_log_message(std::move(message), level.value_or(LogLevel::Info),
                                   std::move(object), std::move(file_text), line.value_or(0));
  if (!try_get_runtime_handle()) {
    print_console_only(std::move(r));
    return;
  }
  writer_queue().push(std::move(r));
}

// Takes the record as it is: the file-name filter and the runtime check of write_log_record do not
// apply here.
void enqueue_log_record(LogMessage record) { writer_queue().push(std::move(record)); }

Task<void> log_write(LogMessage record) {
  enqueue_log_record(std::move(record));
  co_return;
}

// Changes the records: objects are redacted in place and is_prod records are moved from, so the
// caller can only discard the vector afterwards.
void handle_log_records(std::vector<LogMessage>& records) {
  // The first call builds the logger state and may block. Holding the cell keeps the raw pointer
  // below valid even if the global is reset meanwhile.
  auto cell = logger_init_blocking();
  Logger* logger = cell->logger.get();
  std::string console;
  bool csv_written = false;
  // Output leaves in slices, so a long backlog neither waits nor piles up.
  auto flush_outputs = [&] {
    logger::print_buffered(console);
    console.clear();
    // csv_written is set only where logger is non-null, so this return also protects the
    // dereferences below.
    if (!csv_written) return;
    csv_written = false;
    std::lock_guard lock(logger->file_writer_mutex);
    if (logger->file_writer && !logger->file_writer->flush()) {
      logger::print_line("Logger failed to write csv row", logger::kRed);
    }
  };
  std::size_t in_slice = 0;
  for (LogMessage& r : records) {
    // The flush comes before the current record is handled: 600 records flush before the 256th,
    // before the 512th and once at the end.
    if (++in_slice == 256) {
      flush_outputs();
      in_slice = 0;
    }
    // Must stay ahead of every output, since the console, the CSV row, the buffer and the error
    // report all use this same object.
    if (r.object) logger::redact_secrets(*r.object);
    if (!logger) {
      logger::append_line(console, "Logger is not initialized", logger::kRed);
      forward_to_error_report("Logger is not initialized", LogLevel::Error, std::nullopt);
      continue;
    }
    if (r.is_console) {
      const std::string version = version_name();
      const std::string timestamp = timestamp_text(r);
      const std::string_view level = logger::level_written_name(r.level);
      const std::string location = r.file + ":" + std::to_string(r.lineno);
      logger::append_line(console, console_line(version, timestamp, level, location, r.message),
                          level_style(r.level));
      // Stays empty without an object, so a row has six fields either way.
      std::string object_field;
      if (r.object) {
        object_field = "Object: " + compact_json(*r.object);
        logger::append_line(console, object_field, logger::kBrightCyan);
      }
      // Held only to the end of this block; flush_outputs locks the same non-recursive mutex and
      // must not be called under it.
      std::lock_guard lock(logger->file_writer_mutex);
      if (!logger->file_writer) {
        logger::append_line(console, "Logger is initialized but file_writer is not set",
                            logger::kRed);
        forward_to_error_report("Logger is initialized but file_writer is not set", LogLevel::Error,
                                std::nullopt);
      } else {
        logger->file_writer->write_row(
            {version, timestamp, level, location, r.message, object_field});
        csv_written = true;
      }
    }
    if (r.is_prod) {
      const LogLevel level = r.level;
      const bool report = level == LogLevel::Error || level == LogLevel::Warning;
      // Copied before the move into the buffer below, and only for errors and warnings, which are
      // the levels reported.
      std::string message = report ? r.message : std::string();
      std::optional<nlohmann::json> object = report ? r.object : std::nullopt;
      // A return value of 9 starts nothing, 10 or more starts a flush.
      if (log_buffer_append(std::move(r)) >= 10) start_log_flush();
      if (report) forward_to_error_report(std::move(message), level, std::move(object));
    }
  }
  // Writes out the last partial slice before the batch counts as done for waiters.
  flush_outputs();
}

namespace logger {
bool wait_for_writer(std::chrono::milliseconds max) { return writer_queue().wait_handled(max); }
}  // namespace logger

namespace logger::testing {

bool wait_until_written(std::chrono::milliseconds max) {
  // The writer goes first because handling records can start batches. Each wait gets the full max,
  // so 5 seconds can become 10, and the batch wait runs even if the first one timed out.
  bool handled = writer_queue().wait_handled(max);
  return wait_for_log_batches(max) && handled;
}

void reset_logger_state() {
  // Drained before the resets, since a record handled in between would build the cell again or
  // refill the buffer.
  wait_until_written();
  reset_logger_cell();
  reset_log_db_pool();
  reset_log_buffer();
}

}  // namespace logger::testing
}  // namespace vx
