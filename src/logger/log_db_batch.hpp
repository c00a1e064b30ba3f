#pragma once
// The one writer of the `logs` table: a batch of buffered records, one row
// each, inside one transaction.
#include <string>
#include <string_view>
#include <vector>

#include "logger/log_message_record.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

inline constexpr std::string_view kInsertLogSql =
    "\n    INSERT INTO logs (version_name, timestamp, level,file,lineno, message, object)"
    "\n    VALUES (?1, ?2, ?3, ?4, ?5,?6,?7)";

// Failures are printed and reported, never logged through the writer; a
// failed row is skipped, a failed COMMIT loses the batch.
Task<void> write_logs_to_db(std::vector<LogMessage> entries, std::string version_name);
void write_logs_to_db_blocking(std::vector<LogMessage> entries, std::string version_name);

}  // namespace vx
