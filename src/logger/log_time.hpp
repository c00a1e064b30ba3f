#pragma once
// Times of log records: an instant with the UTC offset it was taken in, and
// the text forms the console, the CSV files and the log database use.
#include <chrono>
#include <cstdint>
#include <string>

#include "records/json_forms/date_time.hpp"

namespace vx::logger {

using LogInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// The current instant with the machine's UTC offset at that instant.
struct LocalStamp {
  LogInstant instant;
  std::int32_t utc_offset_seconds = 0;
};
LocalStamp local_now();
LocalDateTime local_date_time_now();
LogInstant instant_of(const UtcDateTime& time);

// The machine's UTC offset at a given instant.
std::int32_t local_utc_offset(LogInstant instant);

// "%Y-%m-%d %H:%M:%S" of the wall-clock time at the given offset.
std::string format_log_time(LogInstant instant, std::int32_t utc_offset_seconds);
// "%Y%m%d_%H%M%S" of the wall-clock time at the given offset.
std::string format_file_time(LogInstant instant, std::int32_t utc_offset_seconds);
// RFC 3339 with the offset written "+hh:mm" (never "Z"); fractional seconds
// with 3, 6 or 9 digits as the value needs, none when zero.
std::string format_rfc3339(LogInstant instant, std::int32_t utc_offset_seconds);

}  // namespace vx::logger
