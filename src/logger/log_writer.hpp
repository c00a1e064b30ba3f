#pragma once
// The log writer behind write_log_record: records are stamped by the caller
// and queued; one writer thread prints them, appends them to the run's CSV
// file and buffers the pages' records for the log database, in call order.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "logger/log_message_record.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

// Records whose file text names the HTTP client library are dropped.
inline constexpr const char* kHttpClientLibraryName = "libcurl";
inline constexpr const char* kUnknownFileText = "unkown file";

// A program record: stamped now with the local time, is_prod false,
// is_console true.
LogMessage stamp_log_message(std::string message, LogLevel level,
                             std::optional<nlohmann::json> object, std::string file,
                             std::uint32_t line);

// Hands one record to the writer and returns; used for the pages' records.
Task<void> log_write(LogMessage record);
void enqueue_log_record(LogMessage record);

// What the writer does with one record (console, CSV row, buffer, report).
// Blocking; the writer thread calls it.
void handle_log_records(std::vector<LogMessage>& records);

namespace logger {
// Waits until every record queued so far is handled by the writer (the pages'
// records are then in LOG_BUFFER); false on time-out.
bool wait_for_writer(std::chrono::milliseconds max);
}  // namespace logger

namespace logger::testing {
// Waits until every record queued so far is handled and every batch it
// started is written; false on time-out.
bool wait_until_written(std::chrono::milliseconds max = std::chrono::seconds(5));
// Waits for the writer, then forgets LOGGER, LOG_DB_POOL, LOG_BUFFER and
// VERSION_NAME, so that a test starts a fresh run.
void reset_logger_state();
}  // namespace logger::testing

}  // namespace vx
