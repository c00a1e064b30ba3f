#pragma once

// Date-times of the records: a UTC instant (seconds since 1970 plus
// nanoseconds) and a local time that keeps its UTC offset. Years from -262144
// to 262143 are representable, well beyond what the records need.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"

namespace vx {

struct UtcDateTime {
  std::int64_t unix_seconds = 0;
  // 0..999'999'999; 1'000'000'000 and above mark a leap second (second 60).
  std::uint32_t nanoseconds = 0;

  bool operator==(const UtcDateTime&) const = default;
};

struct LocalDateTime {
  UtcDateTime utc;
  std::int32_t offset_seconds = 0;  // east of UTC

  bool operator==(const LocalDateTime&) const = default;
};

// Parses an RFC 3339 date and time with an offset ("T", "t" or a space between
// date and time; "Z", "z", "UTC" or +hh:mm style offsets; surrounding spaces).
// Failures are the plain texts "premature end of input", "input contains
// invalid characters", "trailing input", "input is out of range", ...
Result<LocalDateTime, std::string> parse_rfc3339(std::string_view text);

// The UTC form: 2025-03-04T05:06:07.123Z (fraction only when not zero).
std::string format_utc_rfc3339(const UtcDateTime& time);

// The same instant with its own offset: 2026-04-02T15:30:00+05:30.
std::string format_local_rfc3339(const LocalDateTime& time);

// The instant seen in the machine's local time zone.
LocalDateTime to_local_zone(const UtcDateTime& time);

// The current time, in UTC.
UtcDateTime utc_now();

// Calendar helpers (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

}  // namespace vx
