/*
 * Builds and checks the text frames exchanged with the key, and holds the parsing rules for device
 * names and finger numbers. A frame is ':' and '@' around comma-separated two-digit hex fields:
 * command, data length, data and checksum. Incoming text must pass frame_problem before
 * split_reply_fields, which cuts without checking. The functions keep no state and report bad
 * input through their return values.
 */
#include "key_link/frames.hpp"

#include <cstdio>
#include <limits>

#include "base/text/utf8.hpp"

namespace vx::bluetooth {
namespace {

// Masks to the low byte, so the output is two digits and fits the three-byte buffer with its
// terminator. This is also what reduces a checksum modulo 256.
std::string hex2(unsigned v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

// Lower-case digits are refused with -1, so "0c" is not a valid field although "0C" is.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unicode White_Space in UTF-8: the ASCII ones, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t space_at(std::string_view s, std::size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
  // miss the patterns below.
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Bytes left from i on. Each pattern is tried only when enough remain, so a sequence cut off at
  // the end reads as no space instead of running past the view.
  const std::size_t n = s.size() - i;
  if (n >= 1) {
    unsigned char c = u(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  }
  if (n >= 2 && u(i) == 0xC2 && (u(i + 1) == 0x85 || u(i + 1) == 0xA0)) return 2;
  if (n >= 3) {
    unsigned a = u(i), b = u(i + 1), c = u(i + 2);
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
    if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF))
      return 3;
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
  }
  return 0;
}

// Finds a space that ends exactly at end by trying one, two and three bytes back. For U+00A0 (C2
// A0) the single byte A0 is no match, then both bytes give length 2.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_at(s, end - len) == len) return len;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto k = space_at(s, b);
    if (!k) break;
    b += k;
  }
  std::size_t e = s.size();
  // Stopping at b keeps the two ends from crossing: a text of spaces alone is used up by the first
  // loop and yields an empty view.
  while (e > b) {
    auto k = space_before(s, e);
    if (!k) break;
    e -= k;
  }
  return s.substr(b, e - b);
}

// Folds ASCII letters of the name only, so the prefix must be given in lower case.
bool starts_with_folded(std::string_view name, std::string_view prefix) {
  if (prefix.size() > name.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// The checksum is command 2 plus length 1 plus the slot. Slot 10 gives ":02,01,0A,0D@"; slot 255
// sums to 258, which hex2 cuts to "02".
std::string format_enroll_slot_command(std::uint8_t slot) {
  return ":02,01," + hex2(slot) + "," + hex2(slot + 3u) + "@";
}

// Here the fixed part is 4 + 1, hence the 5: finger 10 gives ":04,01,0A,0F@".
std::string format_delete_finger_command(std::uint8_t finger) {
  return ":04,01," + hex2(finger) + "," + hex2(finger + 5u) + "@";
}

// Looks at the first three characters alone; the rest of the frame is not checked. Callers must
// expect an empty result for another command.
std::optional<std::string> reply_code_for_frame(std::string_view frame) {
  if (frame.substr(0, 3) == ":03") return "14";
  if (frame.substr(0, 3) == ":06") return "16";
  if (frame.substr(0, 3) == ":02") return "13";
  if (frame.substr(0, 3) == ":04") return "18";
  return std::nullopt;
}

std::optional<std::string> frame_problem(std::string_view text) {
  if (text.size() < 2 || text.front() != ':' || text.back() != '@') {
    return "frame does not begin with ':' and end with '@'";
  }
  std::vector<int> values;
  std::string_view body = text.substr(1, text.size() - 2);
  std::size_t start = 0;
  for (;;) {
    auto comma = body.find(',', start);
    std::string_view field =
        body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
    // Also catches empty fields, so ":@", a doubled comma and a trailing comma are all refused
    // here.
    if (field.size() != 2 || hex_digit(field[0]) < 0 || hex_digit(field[1]) < 0) {
      return "field is not two upper-case hexadecimal digits";
    }
    values.push_back(hex_digit(field[0]) * 16 + hex_digit(field[1]));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (values.size() < 3) return "frame has fewer than three fields";
  // Command, length and checksum are the three fields that are not data; the test above keeps this
  // subtraction from wrapping.
  const std::size_t data = values.size() - 3;
  if (static_cast<std::size_t>(values[1]) != data) return "length does not match the data";
  unsigned sum = 0;
  // Adds every field but the last. For ":04,01,07,0C@" that is 4 + 1 + 7 = 12, which equals the
  // checksum 0C.
  for (std::size_t i = 0; i + 1 < values.size(); ++i) sum += static_cast<unsigned>(values[i]);
  if ((sum & 0xFFu) != static_cast<unsigned>(values.back())) return "checksum does not match";
  return std::nullopt;
}

std::vector<std::string> split_reply_fields(std::string_view text) {
  std::vector<std::string> out;
  // Without this guard, size() - 2 would wrap around for shorter texts.
  if (text.size() < 2) return out;
  std::string_view body = text.substr(1, text.size() - 2);
  std::size_t start = 0;
  for (;;) {
    auto comma = body.find(',', start);
    if (comma == std::string_view::npos) {
      out.emplace_back(body.substr(start));
      break;
    }
    out.emplace_back(body.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

bool is_valid_utf8(const std::vector<std::uint8_t>& b) {
  return vx::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Takes what stands between the last '[' and the last ']', if they are in that order: "Key
// [VRX-12]" gives "VRX-12". Otherwise the whole name is used. Surrounding spaces are trimmed in
// both cases.
std::string strip_bracketed_name(std::string_view name) {
  auto open = name.rfind('[');
  auto close = name.rfind(']');
  std::string_view taken = name;
  if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
    taken = name.substr(open + 1, close - open - 1);
  }
  return std::string(trim(taken));
}

bool is_supported_device_name(std::string_view name) {
  std::string_view t = trim(name);
  if (t.empty()) return false;
  return starts_with_folded(t, "vrx-") || starts_with_folded(t, "sc-") ||
         starts_with_folded(t, "vormilex-");
}

// Accepts one leading '+' and leading zeros, so "+7" and "007" both read 7. A '-' counts as an
// invalid digit, and a lone '+' is invalid rather than empty.
U8Reading read_u8_decimal(std::string_view text) {
  U8Reading r;
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (text.empty()) {
    r.failure = 1;
    return r;
  }
  if (s.empty()) {
    r.failure = 2;
    return r;
  }
  unsigned v = 0;
  bool big = false;
  for (char c : s) {
    if (c < '0' || c > '9') {
      r.failure = 2;
      return r;
    }
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Held at 256 so that a long digit string cannot overflow, while the scan goes on: an invalid
    // character later still wins, so "999x" fails as an invalid digit, not as too large.
    if (v > 255) {
      big = true;
      v = 256;
    }
  }
  if (big) {
    r.failure = 3;
    return r;
  }
  r.value = static_cast<std::uint8_t>(v);
  return r;
}

I32Reading read_i32_decimal(std::string_view text) {
  I32Reading r;
  if (text.empty()) {
    r.error = "cannot parse integer from empty string";
    return r;
  }
  bool negative = false;
  std::string_view s = text;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) {
    r.error = "invalid digit found in string";
    return r;
  }
  long long v = 0;
  bool overflow = false;
  for (char c : s) {
    if (c < '0' || c > '9') {
      r.error = "invalid digit found in string";
      return r;
    }
    if (!overflow) {
      v = v * 10 + (c - '0');
      // Lets the magnitude reach 2147483648, one above the positive maximum, because "-2147483648"
      // is valid. The same digits without the sign are refused after the loop. Once overflow is
      // set, v stops growing but the remaining characters are still checked.
      if (v > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) overflow = true;
    }
  }
  if (negative) v = -v;
  if (overflow || v > std::numeric_limits<std::int32_t>::max()) {
    r.error = negative ? "number too small to fit in target type"
                       : "number too large to fit in target type";
    return r;
  }
  if (v < std::numeric_limits<std::int32_t>::min()) {
    r.error = "number too small to fit in target type";
    return r;
  }
  r.value = static_cast<std::int32_t>(v);
  return r;
}

}  // namespace vx::bluetooth
