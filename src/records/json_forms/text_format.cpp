/*
 * Turns raw bytes and numbers into JSON text and into the wording of failure messages. Text goes
 * through one UTF-8 check: maximal_subpart measures how many bytes belong together,
 * utf8_sequence_length accepts or rejects them, and append_lossy_sequence copies the sequence or
 * puts a replacement in its place. The JSON writer and lossy_utf8 walk their input this way, while
 * describe_string works on text that is already repaired. describe_value words a value, and the
 * message builders at the end join such wording with what was expected.
 */
#include "records/json_forms/text_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vx::forms {

namespace {

// The three UTF-8 bytes of U+FFFD, so a single bad byte makes the output two bytes longer than the
// input.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Number of bytes of the longest prefix of text[i..] that could still begin a
// valid sequence (the "maximal subpart"), at least 1.
std::size_t maximal_subpart(std::string_view text, std::size_t i) {
  // The caller must keep i below text.size(); this read has no check of its own.
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t need = 0;
  // Only the second byte has a range that depends on the first. The narrowed limits reject
  // overlong forms (E0 followed by less than A0, F0 by less than 90), UTF-16 surrogates (ED by
  // more than 9F) and code points past U+10FFFF (F4 by more than 8F).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so each is skipped
    // alone.
    return 1;
  }
  std::size_t n = 1;
  for (std::size_t k = 0; k < need; ++k) {
    // Stops before the first byte that does not fit and leaves it for the next round: E2 82 41
    // gives 2, so the 41 still comes out as 'A'. A sequence cut off by the end of the text is
    // counted the same way.
    if (i + n >= text.size()) return n;
    const auto b = static_cast<unsigned char>(text[i + n]);
    const unsigned char l = k == 0 ? lo : 0x80;
    const unsigned char h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) return n;
    ++n;
  }
  return n;
}

void append_hex_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return 1;
  const std::size_t n = maximal_subpart(text, i);
  std::size_t need = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
  }
  // Valid only if the prefix is as long as the lead byte calls for: E2 82 AC gives 3 and 3, while
  // E2 82 at the end of the text gives 2 against 3 and returns 0.
  return need != 0 && n == need ? n : 0;
}

namespace {

// Appends the UTF-8 sequence at i, or one replacement character for an
// invalid one; yields the index after it.
std::size_t append_lossy_sequence(std::string& out, std::string_view text, std::size_t i) {
  const std::size_t n = utf8_sequence_length(text, i);
  if (n == 0) {
    out += kReplacement;
    // At least 1 is added, so the loops of the callers cannot stall on bad input.
    return i + maximal_subpart(text, i);
  }
  out.append(text.substr(i, n));
  return i + n;
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    i = append_lossy_sequence(out, text, i);
  }
  return out;
}

namespace {
// Printable ASCII other than the quote and the backslash goes out as it is.
bool plain_json_char(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }
}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Sealed texts run to megabytes without a character to escape: copied
    // a run at a time.
    std::size_t run = i;
    while (run < text.size() && plain_json_char(static_cast<unsigned char>(text[run]))) ++run;
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    // After the run above, c is a quote, a backslash, a control character or a byte from 0x80 up.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20) {
            append_hex_escape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    i = append_lossy_sequence(out, text, i);
  }
  out += '"';
}

std::string format_f64(double value) {
  // NaN and the infinities have no exponent to split off below, so they must leave first.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double, well
  // within 64 bytes. 2.5 becomes 2.5e+00.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e_pos)) {
    if (ch != '.') digits += ch;
  }
  const int exp10 = std::stoi(std::string(sci.substr(e_pos + 1)));
  const int n = static_cast<int>(digits.size());
  // For 2.5 the digits are 25 and exp10 is 0, so n is 2, k is -1 and kk is 1: the point goes after
  // the first digit.
  const int k = exp10 - (n - 1);  // value = digits * 10^k
  const int kk = n + k;           // position of the decimal point
  // Whole numbers of up to 16 digits: 100 has the digit 1 and k = 2, giving 100.0. 1e16 has kk =
  // 17 and ends up in the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.001 has kk = -2, so two zeros precede the 1. 1e-6 has kk = -5 and keeps its exponent.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (n == 1) {
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += 'e';
    // kk - 1 equals exp10 again; printing it as an int drops the plus sign and leading zero, so
    // 1.5e-07 becomes 1.5e-7.
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string describe_string(std::string_view raw) {
  const std::string text = lossy_utf8(raw);
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (c >= 0x80) {
      // The text was repaired first, so n is not 0 here and i moves on.
      n = utf8_sequence_length(text, i);
      if (n == 2) cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
    }
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string describe_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded:
      return "null";
    case T::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Has its own case so that values above the int64 maximum are printed unchanged.
    case T::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_float:
      return "floating point `" + format_f64(value.get<double>()) + "`";
    case T::string:
      return describe_string(value.get_ref<const std::string&>());
    case T::array:
      return "sequence";
    case T::binary:
      return "byte array";
    case T::object:
      return "map";
  }
  return "null";
}

namespace {

std::string mismatch(std::string_view what, std::string_view description,
                     std::string_view expected) {
  // The description "null" and the expectation "a string" give: invalid type: null, expected a
  // string.
  std::string out(what);
  out += description;
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace

std::string invalid_type(std::string_view description, std::string_view expected) {
  return mismatch("invalid type: ", description, expected);
}

std::string invalid_value(std::string_view description, std::string_view expected) {
  return mismatch("invalid value: ", description, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

std::string unknown_variant(std::string_view name, const std::string_view* names,
                            std::size_t count) {
  std::string out = "unknown variant `";
  out += name;
  out += "`, expected ";
  // names is not read when count is 0. Two names are joined by "or", and three or more become a
  // list such as: one of `A`, `B`, `C`.
  if (count == 0) {
    out += "there are no variants";
  } else if (count == 1) {
    out += '`';
    out += names[0];
    out += '`';
  } else if (count == 2) {
    out += '`';
    out += names[0];
    out += "` or `";
    out += names[1];
    out += '`';
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) out += ", ";
      out += '`';
      out += names[i];
      out += '`';
    }
  }
  return out;
}

}  // namespace vx::forms
