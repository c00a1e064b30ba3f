#pragma once
// Log export: the newest 3000 rows of the log database as a CSV file in the
// user's download folder.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "logger/log_time.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

inline constexpr std::string_view kExportSelectSql =
    "SELECT version_name, timestamp, level, file, lineno, message, COALESCE(object, '') FROM "
    "logs ORDER BY id DESC LIMIT 3000";
inline constexpr std::string_view kExportHeaderLine =
    "version_name,timestamp,level,file,lineno,message,object\n";

// Writes the buffered records to the database first, then builds the CSV
// text: the header line and one fully quoted line per row, newest first.
Task<Result<std::string, std::string>> export_logs_as_csv();

// The mobile number as it may appear in a file name: digits and "+" kept,
// every other character "_", "unknown" when nothing is left.
std::string export_safe_mobile_number(std::string_view mobileno);
// "Vormilex_Desktop_" + safe number + "_" + local time "%Y%m%d_%H%M%S" + ".csv".
std::string export_file_name(std::string_view mobileno, logger::LogInstant instant,
                             std::int32_t utc_offset_seconds);

// The body of the page command `exportlogs`, given the current user's mobile
// number ("unknown" before any login): writes the file (0600, replacing one
// of the same name, never through a link) in the download folder and answers
// {"result": "ok", "path": P} or {"result": "error", "message": M}.
Task<nlohmann::json> export_logs(std::string mobileno);

}  // namespace vx
