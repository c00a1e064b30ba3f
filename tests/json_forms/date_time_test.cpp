// The UTC date-time kind: the relaxed RFC 3339 reading and the UTC writing.
#include "records/json_forms/date_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "records/json_forms/forms.hpp"

namespace vx {
namespace {

// Reads date-time strings through the general value reader and compares the UTC text written back
// or the failure message. Later tests cover a wrong JSON kind, the position added when reading
// from text, and the local-time kind, which stores the UTC instant together with an offset. That
// last test changes the process's time zone for a moment and puts it back.
TEST(DateTime, ReadsAndWritesBackInUtc) {
  struct Case {
    const char* input;
    // The offset is subtracted, which can change the date: 00:00 at +01:00 on June 1 is 23:00 on
    // May 31. Fractions are written with none, three, six or nine digits, so .1 becomes .100 and
    // .000 disappears, and a tenth digit is dropped. A leap second stays 60.
    const char* written;  // empty: the failure below
    // Text that stops before a complete offset is "premature end", even if the date and time are
    // whole. Well-formed text with an impossible part, such as February 29 in 2023 or offset
    // minutes of 60, is "out of range".
    const char* error;
  } cases[] = {
      {"2024-01-02 03:04:05+01:00", "2024-01-02T02:04:05Z", ""},
      {"2024-06-01T10:00:00+05:30", "2024-06-01T04:30:00Z", ""},
      {"2024-06-01t10:00:00z", "2024-06-01T10:00:00Z", ""},
      {"2024-06-01T10:00:00 UTC", "2024-06-01T10:00:00Z", ""},
      {"2024-06-01T10:00:00utc  ", "2024-06-01T10:00:00Z", ""},
      {"2024-06-01T10:00:00-0130", "2024-06-01T11:30:00Z", ""},
      {"2024-06-01T10:00:00+05 30", "2024-06-01T04:30:00Z", ""},
      {"2024-06-01T00:00:00+01:00", "2024-05-31T23:00:00Z", ""},
      {"2025-03-04T05:06:07.123Z", "2025-03-04T05:06:07.123Z", ""},
      {"2025-03-04T05:06:07.1Z", "2025-03-04T05:06:07.100Z", ""},
      {"2025-03-04T05:06:07.123456Z", "2025-03-04T05:06:07.123456Z", ""},
      {"2025-03-04T05:06:07.123456789Z", "2025-03-04T05:06:07.123456789Z", ""},
      {"2025-03-04T05:06:07.1234567891Z", "2025-03-04T05:06:07.123456789Z", ""},
      {"2025-03-04T05:06:07.000Z", "2025-03-04T05:06:07Z", ""},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z", ""},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", ""},
      {"+10000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z", ""},
      {"-0001-12-31T23:59:59Z", "-0001-12-31T23:59:59Z", ""},
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z", ""},
      {"2024-06-01T10:00:00", "", "premature end of input"},
      {"2024-06-01", "", "premature end of input"},
      {"", "", "premature end of input"},
      {"2024-06-01T10:00:00+05", "", "premature end of input"},
      {"x", "", "input contains invalid characters"},
      {"2024-06-01X10:00:00Z", "", "input contains invalid characters"},
      {"2024/06/01T10:00:00Z", "", "input contains invalid characters"},
      {"2024-06-01T10:00:00Zjunk", "", "trailing input"},
      {"2024-13-01T00:00:00Z", "", "input is out of range"},
      {"2023-02-29T00:00:00Z", "", "input is out of range"},
      {"2024-06-01T24:00:00Z", "", "input is out of range"},
      {"2024-06-01T10:00:00+05:60", "", "input is out of range"},
      {"2024-06-01T10:00:00+24:00", "", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto r = forms::read_value<UtcDateTime>(nlohmann::json(c.input));
    if (*c.written != '\0') {
      ASSERT_TRUE(r.ok()) << c.input << ": " << r.error();
      EXPECT_EQ(format_utc_rfc3339(*r), c.written) << c.input;
    } else {
      ASSERT_FALSE(r.ok()) << c.input;
      EXPECT_EQ(r.error(), c.error) << c.input;
    }
  }
}

TEST(DateTime, WrongKindAndTextPosition) {
  auto r = forms::read_value<UtcDateTime>(nlohmann::json(5));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid type: integer `5`, expected an RFC 3339 formatted date and time string");
  // Column 21 is the closing quote: 19 characters of date and time plus two quotes.
  auto t = forms::read_text<UtcDateTime>(R"("2024-06-01T10:00:00")");
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "premature end of input at line 1 column 21");
}

TEST(DateTime, LocalZoneKeepsTheInstant) {
  const char* old = std::getenv("TZ");
  // The old value is copied because setenv may invalidate the pointer from getenv. After this, old
  // only tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  // POSIX zone strings count hours west of Greenwich as positive, so "-5:30" means five and a half
  // hours ahead of UTC.
  setenv("TZ", "IST-5:30", 1);
  tzset();
  auto r = forms::read_value<LocalDateTime>(nlohmann::json("2026-04-02T10:00:00Z"));
  // The zone is restored before the first ASSERT, since a failing ASSERT leaves the function at
  // once and later tests would then run in the changed zone. An unset TZ is unset again and not
  // left as an empty string.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_TRUE(r.ok()) << r.error();
  // 18000 + 1800 gives 19800 seconds, which moves 10:00 UTC to 15:30 local time while the stored
  // instant stays the same.
  EXPECT_EQ(r->offset_seconds, 5 * 3600 + 1800);
  EXPECT_EQ(format_local_rfc3339(*r), "2026-04-02T15:30:00+05:30");
  EXPECT_EQ(format_utc_rfc3339(r->utc), "2026-04-02T10:00:00Z");
}

}  // namespace
}  // namespace vx
