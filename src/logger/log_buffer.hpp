#pragma once
// LOG_BUFFER (the pages' records waiting for the log database), VERSION_NAME
// (the version text of log lines) and the flushes of the buffer.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "logger/log_message_record.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

// "unknown" until the start-up sets the built-in version and build number.
std::string version_name();
void set_version_name(std::string text);

// Appends a copy and answers the number of records now buffered.
std::size_t log_buffer_append(LogMessage record);
// Moves every buffered record out, oldest first.
std::vector<LogMessage> log_buffer_drain();
bool log_buffer_empty();

// Drains the buffer and starts one database batch with the current version;
// the batch is not awaited (an empty drain still starts one).
Task<void> flush_log_buffer();
void start_log_flush();

// At the end of the run: waits for the batches already started, then writes
// what the buffer holds in one batch on the calling thread. False when the
// started batches did not end within `max` (the buffer is written anyway).
bool flush_log_buffer_now(std::chrono::milliseconds max);

// Every interval (the first tick at once) flushes the buffer when it holds
// anything. Never ends.
Task<void> periodic_log_flush(std::chrono::milliseconds interval = std::chrono::seconds(1));

// Starts periodic_log_flush on the runtime, once per run.
void start_periodic_log_flush();

namespace logger::testing {
// Waits until no started batch is still writing; false on time-out.
bool wait_for_log_batches(std::chrono::milliseconds max);
void reset_log_buffer();
}  // namespace logger::testing

}  // namespace vx
