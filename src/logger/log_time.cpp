/*
 * Reads the clock, finds the local UTC offset and formats instants for logs, file names and RFC
 * 3339 timestamps. An instant is kept apart from its offset, and the formatters share one helper
 * that combines the two into calendar fields. They use the offset passed in, not the machine's
 * zone.
 */
#include "logger/log_time.hpp"

#include <fmt/format.h>

#include <climits>
#include <cstdint>
#include <ctime>

namespace vx::logger {
namespace {

std::tm broken_down(LogInstant instant, std::int32_t utc_offset_seconds) {
  // floor rounds down before 1970 as well: half a second before the epoch becomes -1, not 0.
  auto seconds = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  // Adding the offset first makes gmtime_r return wall-clock fields. Instant 0 with offset 19800
  // gives 05:30:00.
  std::time_t wall = static_cast<std::time_t>(seconds + utc_offset_seconds);
  std::tm tm{};
  gmtime_r(&wall, &tm);
  return tm;
}

}  // namespace

std::int32_t local_utc_offset(LogInstant instant) {
  std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
  std::tm tm{};
  localtime_r(&t, &tm);
  // Seconds east of UTC, negative to the west, with daylight saving time included.
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

LocalStamp local_now() {
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // Offsets change only at whole seconds: the zone lookup (a global lock in
  // the C library) runs once per second per thread, not once per log call.
  thread_local std::int64_t cached_second = INT64_MIN;
  thread_local std::int32_t cached_offset = 0;
  const std::int64_t second =
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  if (second != cached_second) {
    cached_offset = local_utc_offset(now);
    cached_second = second;
  }
  return {now, cached_offset};
}

LocalDateTime local_date_time_now() {
  auto now = local_now();
  auto seconds = std::chrono::floor<std::chrono::seconds>(now.instant);
  return LocalDateTime{UtcDateTime{seconds.time_since_epoch().count(),
                                   static_cast<std::uint32_t>((now.instant - seconds).count())},
                       now.utc_offset_seconds};
}

LogInstant instant_of(const UtcDateTime& time) {
  // A leap second shows as the last nanosecond of the second before it.
  std::uint32_t nanos = time.nanoseconds > 999'999'999u ? 999'999'999u : time.nanoseconds;
  return LogInstant(std::chrono::seconds(time.unix_seconds) + std::chrono::nanoseconds(nanos));
}

std::string format_log_time(LogInstant instant, std::int32_t utc_offset_seconds) {
  std::tm tm = broken_down(instant, utc_offset_seconds);
  // tm_year counts from 1900 and tm_mon from 0.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string format_file_time(LogInstant instant, std::int32_t utc_offset_seconds) {
  std::tm tm = broken_down(instant, utc_offset_seconds);
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string format_rfc3339(LogInstant instant, std::int32_t utc_offset_seconds) {
  std::tm tm = broken_down(instant, utc_offset_seconds);
  auto whole = std::chrono::floor<std::chrono::seconds>(instant);
  auto nanos = (instant - whole).count();
  std::string fraction;
  // Uses the shortest of three, six or nine digits that loses nothing: 120000000 gives ".120",
  // 1500000 gives ".001500" and 1500 gives ".000001500". A whole second gets no fraction.
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      fraction = fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      fraction = fmt::format(".{:06}", nanos / 1000);
    } else {
      fraction = fmt::format(".{:09}", nanos);
    }
  }
  std::int32_t offset = utc_offset_seconds;
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken off before dividing, or hours and minutes would both come out negative. An
  // offset of -12600 becomes "-03:30"; seconds beyond a full minute are dropped.
  if (offset < 0) offset = -offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction, sign,
                     offset / 3600, (offset % 3600) / 60);
}

}  // namespace vx::logger
