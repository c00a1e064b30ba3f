/*
 * Reads RFC 3339 text in a relaxed form into a UTC instant with an offset, and writes such
 * instants back as text. The parser eats a string view from the front: its helpers remove what
 * they read and answer failures with one of four fixed messages. Dates are turned into seconds,
 * and back, through a day count from 1970-01-01 that also works for negative years. A leap second
 * is held as second 59 with a billion or more nanoseconds, a form the parser makes and the
 * formatter undoes.
 */
#include "records/json_forms/date_time.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace vx {

namespace {

constexpr const char* kTooShort = "premature end of input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooLong = "trailing input";
constexpr const char* kOutOfRange = "input is out of range";

// The parser applies these limits to the written year and again, as seconds, to the UTC instant.
constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

using ParseErr = Result<Unit, std::string>;

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; the parser checks that range first.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Length of the Unicode white-space character at s[0], or 0.
std::size_t white_space_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // substr stops at the end of the text, so a sequence longer than what is left compares unequal
  // instead of reading past it.
  auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq; };
  if (is("\xC2\x85") || is("\xC2\xA0")) return 2;
  if (c == 0xE1 && is("\xE1\x9A\x80")) return 3;
  if (c == 0xE2 && s.size() >= 3 && static_cast<unsigned char>(s[1]) == 0x80) {
    const auto c2 = static_cast<unsigned char>(s[2]);
    // U+2000 to U+200A, U+2028, U+2029 and U+202F share their first two bytes, so the third
    // decides.
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;
  }
  if (is("\xE2\x81\x9F") || is("\xE3\x80\x80")) return 3;
  return 0;
}

void trim_start(std::string_view& s) {
  while (std::size_t n = white_space_length(s)) s.remove_prefix(n);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max ASCII digits.
ParseErr scan_number(std::string_view& s, std::size_t min, std::size_t max, std::int64_t& out) {
  // Too little text counts as short even if it holds a wrong character. Once min digits are read,
  // a non-digit simply ends the number.
  if (s.size() < min) return err(std::string(kTooShort));
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max; ++i) {
    if (!is_digit(s[i])) {
      if (i < min) return err(std::string(kInvalid));
      break;
    }
    // Checked before multiplying, because signed overflow is undefined. Only a signed year, which
    // has no width limit, can have enough digits to get here.
    if (n > (std::numeric_limits<std::int64_t>::max() - (s[i] - '0')) / 10)
      return err(std::string(kOutOfRange));
    n = n * 10 + (s[i] - '0');
  }
  // Reached only on success: a failed scan leaves s and out as they were.
  s.remove_prefix(i);
  out = n;
  return Unit{};
}

ParseErr literal(std::string_view& s, char c) {
  if (s.empty()) return err(std::string(kTooShort));
  if (s[0] != c) return err(std::string(kInvalid));
  s.remove_prefix(1);
  return Unit{};
}

// A numeric item of the relaxed form: leading white space is allowed.
ParseErr numeric(std::string_view& s, std::size_t width, bool signed_year, std::int64_t& out) {
  trim_start(s);
  // A sign lifts the width limit: +12345 is read whole, while a bare 12345 gives 1234 and leaves
  // the 5, which then fails where the dash is expected.
  if (signed_year && !s.empty() && (s[0] == '-' || s[0] == '+')) {
    const bool negative = s[0] == '-';
    s.remove_prefix(1);
    if (auto r = scan_number(s, 1, std::numeric_limits<std::size_t>::max(), out); !r) return r;
    if (negative) out = -out;
    return Unit{};
  }
  return scan_number(s, 1, width, out);
}

// Gives the offset in seconds, positive east of UTC: -05:30 becomes -19800. Hours up to 99 pass
// here; the caller refuses a total of a day or more.
ParseErr timezone_offset(std::string_view& s, std::int64_t& offset) {
  if (!s.empty() && (s[0] == 'Z' || s[0] == 'z')) {
    s.remove_prefix(1);
    offset = 0;
    return Unit{};
  }
  bool negative = false;
  if (s.empty()) return err(std::string(kTooShort));
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.substr(0, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
    negative = true;
    s.remove_prefix(3);
  } else {
    return err(std::string(kInvalid));
  }
  if (s.size() < 2) return err(std::string(kTooShort));
  if (!is_digit(s[0]) || !is_digit(s[1])) return err(std::string(kInvalid));
  const std::int64_t hours = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  // Colons and white space between hours and minutes.
  for (;;) {
    // Separators are optional and may repeat: +0530, +05:30 and +05 : 30 all give 19800.
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
    } else if (std::size_t n = white_space_length(s)) {
      s.remove_prefix(n);
    } else {
      break;
    }
  }
  // Minutes are required, so +05 alone ends here as too short.
  if (s.size() < 2) return err(std::string(kTooShort));
  std::int64_t minutes = 0;
  if (s[0] >= '0' && s[0] <= '5' && is_digit(s[1])) {
    minutes = (s[0] - '0') * 10 + (s[1] - '0');
  } else if (s[0] >= '6' && s[0] <= '9' && is_digit(s[1])) {
    // 60 to 99 are well-formed digits but no minute, hence a range error and not an invalid
    // character.
    return err(std::string(kOutOfRange));
  } else {
    return err(std::string(kInvalid));
  }
  s.remove_prefix(2);
  const std::int64_t secs = hours * 3600 + minutes * 60;
  offset = negative ? -secs : secs;
  return Unit{};
}

bool eq_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // ASCII letters only, whose two cases are 32 apart; the locale plays no part.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

void append_two(std::string& out, unsigned v) {
  // v must be below 100, or the first character is no digit.
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// Rounds down where C++ division rounds toward zero: -1 over 86400 gives -1, not 0, so the second
// before 1970 falls on the day before.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void append_date_time(std::string& out, std::int64_t local_seconds, std::uint32_t nanos) {
  const std::int64_t days = floor_div(local_seconds, 86400);
  // Lies in 0 to 86399 because the days were rounded down: -1 gives day -1 and second 86399.
  std::int64_t sod = local_seconds - days * 86400;
  std::int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  char buf[32];
  if (year >= 0 && year <= 9999) {
    std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(year));
  } else {
    // The width of five includes the sign: 10000 becomes +10000 and -1 becomes -0001.
    std::snprintf(buf, sizeof buf, "%+05lld", static_cast<long long>(year));
  }
  out += buf;
  out += '-';
  append_two(out, month);
  out += '-';
  append_two(out, day);
  out += 'T';
  unsigned sec = static_cast<unsigned>(sod % 60);
  std::uint32_t frac = nanos;
  // Undoes the leap second form: second 59 with 1,500,000,000 nanoseconds is written as 60.500.
  if (frac >= 1'000'000'000u) {
    sec += 1;
    frac -= 1'000'000'000u;
  }
  append_two(out, static_cast<unsigned>(sod / 3600));
  out += ':';
  append_two(out, static_cast<unsigned>(sod / 60 % 60));
  out += ':';
  append_two(out, sec);
  if (frac != 0) {
    // Picks the shortest of three, six or nine digits that loses nothing: 120,000,000 gives .120
    // and 1,500 gives .000001500.
    if (frac % 1'000'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03u", frac / 1'000'000);
    } else if (frac % 1'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06u", frac / 1'000);
    } else {
      std::snprintf(buf, sizeof buf, ".%09u", frac);
    }
    out += buf;
  }
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080,
  // and 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out the leap days so that the result stays within 0 to 399. On an era's
  // last day, 146096, it is (146096 - 100 + 4 - 1) / 365 = 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The month counted from March: 0 is March, while 10 and 11 are January and February, for which
  // the year is raised by one at the end.
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = y + (month <= 2);
}

Result<LocalDateTime, std::string> parse_rfc3339(std::string_view s) {
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nano = 0, offset = 0;
  auto step = [](ParseErr r) { return r; };
  // Date: year, "-", month, "-", day; white space may stand around the dashes.
  auto range = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
  if (auto r = step(numeric(s, 4, true, year)); !r) return err(std::move(r).error());
  // A wide check only. The real year limits are applied after the whole text is read, so a syntax
  // error further on is reported first.
  if (!range(year, std::numeric_limits<std::int32_t>::min(),
             std::numeric_limits<std::int32_t>::max()))
    return err(std::string(kOutOfRange));
  trim_start(s);
  if (auto r = literal(s, '-'); !r) return err(std::move(r).error());
  if (auto r = numeric(s, 2, false, month); !r) return err(std::move(r).error());
  if (!range(month, 1, 12)) return err(std::string(kOutOfRange));
  trim_start(s);
  if (auto r = literal(s, '-'); !r) return err(std::move(r).error());
  if (auto r = numeric(s, 2, false, day); !r) return err(std::move(r).error());
  if (!range(day, 1, 31)) return err(std::string(kOutOfRange));
  if (s.empty()) return err(std::string(kTooShort));
  // One separator is required here; numeric then skips further white space before the hour.
  if (s[0] != 'T' && s[0] != 't' && s[0] != ' ') return err(std::string(kInvalid));
  s.remove_prefix(1);
  if (auto r = numeric(s, 2, false, hour); !r) return err(std::move(r).error());
  if (!range(hour, 0, 23)) return err(std::string(kOutOfRange));
  trim_start(s);
  if (auto r = literal(s, ':'); !r) return err(std::move(r).error());
  if (auto r = numeric(s, 2, false, minute); !r) return err(std::move(r).error());
  if (!range(minute, 0, 59)) return err(std::string(kOutOfRange));
  trim_start(s);
  if (auto r = literal(s, ':'); !r) return err(std::move(r).error());
  if (auto r = numeric(s, 2, false, second); !r) return err(std::move(r).error());
  if (!range(second, 0, 60)) return err(std::string(kOutOfRange));
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    // The number of digits read is found from how far the view shrank: .25 reads two, so 25 is
    // scaled by 10,000,000 to 250,000,000. Digits past the ninth are dropped below without
    // rounding.
    const std::size_t before = s.size();
    if (auto r = scan_number(s, 1, 9, nano); !r) return err(std::move(r).error());
    static constexpr std::int64_t kScale[] = {0,      100'000'000, 10'000'000, 1'000'000, 100'000,
                                              10'000, 1'000,       100,        10,        1};
    nano *= kScale[before - s.size()];
    while (!s.empty() && is_digit(s[0])) s.remove_prefix(1);
  }
  trim_start(s);
  trim_start(s);
  if (s.size() >= 3 && eq_ignore_case(s.substr(0, 3), "UTC")) {
    s.remove_prefix(3);
    offset = 0;
  } else if (auto r = timezone_offset(s, offset); !r) {
    return err(std::move(r).error());
  }
  trim_start(s);
  if (!s.empty()) return err(std::string(kTooLong));

  if (year < kMinYear || year > kMaxYear) return err(std::string(kOutOfRange));
  // The earlier check let every month have 31 days; with year and month known, February 30 is
  // refused here.
  if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)))
    return err(std::string(kOutOfRange));
  std::uint32_t nanos = static_cast<std::uint32_t>(nano);
  // Second 60 is accepted in any minute and stored as 59 plus a billion nanoseconds, which keeps
  // the count of seconds regular.
  if (second == 60) {
    second = 59;
    nanos += 1'000'000'000u;
  }
  if (offset <= -86400 || offset >= 86400) return err(std::string(kOutOfRange));
  const std::int64_t local =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  // The written time is local, so the offset comes off: 12:00 at +05:30 is 06:30 UTC.
  const std::int64_t utc = local - offset;
  static const std::int64_t kMin = days_from_civil(kMinYear, 1, 1) * 86400;
  static const std::int64_t kMax = days_from_civil(kMaxYear, 12, 31) * 86400 + 86399;
  // The offset can carry a date at the edge of the year limits beyond them, so the instant is
  // checked too.
  if (utc < kMin || utc > kMax) return err(std::string(kOutOfRange));
  return LocalDateTime{UtcDateTime{utc, nanos}, static_cast<std::int32_t>(offset)};
}

std::string format_utc_rfc3339(const UtcDateTime& time) {
  std::string out;
  append_date_time(out, time.unix_seconds, time.nanoseconds);
  out += 'Z';
  return out;
}

std::string format_local_rfc3339(const LocalDateTime& time) {
  std::string out;
  // Shifted before splitting, so the date is the local one: 23:30 UTC at +01:00 is written as
  // 00:30 of the next day.
  append_date_time(out, time.utc.unix_seconds + time.offset_seconds, time.utc.nanoseconds);
  const std::int32_t off = time.offset_seconds;
  const std::int32_t a = off < 0 ? -off : off;
  out += off < 0 ? '-' : '+';
  append_two(out, static_cast<unsigned>(a / 3600));
  out += ':';
  append_two(out, static_cast<unsigned>(a / 60 % 60));
  // Seconds appear only when the offset is not a whole number of minutes: 3661 gives +01:01:01.
  if (a % 60 != 0) {
    out += ':';
    append_two(out, static_cast<unsigned>(a % 60));
  }
  return out;
}

LocalDateTime to_local_zone(const UtcDateTime& time) {
  const std::time_t t = static_cast<std::time_t>(time.unix_seconds);
  std::tm tm{};
  std::int32_t offset = 0;
  // The offset is the one in force at the given instant, not today's, so daylight saving follows
  // the date. If the conversion fails it stays 0.
  if (localtime_r(&t, &tm) != nullptr) offset = static_cast<std::int32_t>(tm.tm_gmtoff);
  return LocalDateTime{time, offset};
}

UtcDateTime utc_now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Rounded down so that the nanoseconds stay within 0 to 999,999,999 even when the clock stands
  // before 1970.
  const std::int64_t secs = floor_div(ns, 1'000'000'000);
  return UtcDateTime{secs, static_cast<std::uint32_t>(ns - secs * 1'000'000'000)};
}

}  // namespace vx
