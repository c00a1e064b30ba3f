/*
 * Maps C++ types to JSON at compile time: a caller names Codec<T>, and list and optional codecs
 * call the codec of their element type in turn, so nested types need no code of their own. Text
 * readers look at the next byte without taking it, pick a branch from it, and either consume the
 * whole value or return a failure. Value readers may move strings and subtrees out of the value
 * they are given, so that value counts as used up afterwards. Both kinds of reader share their
 * conversion and range checks, which keeps the failure wording the same; only the text side adds a
 * position.
 */
#pragma once

// The field kinds of the records and how each one is read and written, in
// the four operations: value reader (from an in-memory value, failure texts
// without a position), text reader (from a JSON cursor, failures with their
// position), text writer (compact, declaration order) and value writer.
//
// Codec<T> is specialised per kind: text, boolean, i32, u16, u32, any JSON
// value, UTC and local date-times, lists, optional values, enumerations of
// named variants (enum_kind.hpp) and nested records (record_kind.hpp).

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/errors/result.hpp"
#include "records/json_forms/date_time.hpp"
#include "records/json_forms/json_cursor.hpp"
#include "records/json_forms/json_value_text.hpp"
#include "records/json_forms/text_format.hpp"

namespace vx::forms {

// The failure is bare text; a text reader that shares the same check wraps it with the cursor's
// position.
template <class T>
using ValueResult = Result<T, std::string>;

// Left undefined on purpose of the language rule: using a type with no specialisation fails to
// compile instead of picking some default format.
template <class T>
struct Codec;

// Lets the record reader tell, at compile time, which members may be absent from an object.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool kIsOptional = IsOptional<T>::value;

// Common start of every text reader: the next byte, or the end-of-text failure.
inline TextResult<int> peek_value(JsonCursor& c) {
  // The byte is only peeked, so the caller can still hand the untouched value to parse_number, a
  // nested codec or peek_invalid_type.
  const int p = c.skip_ws_peek();
  if (p < 0) return err(c.error_peek("EOF while parsing a value"));
  return p;
}

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static ValueResult<std::string> from_value(nlohmann::json& v) {
    // Moves the text out instead of copying it, which is why the parameter is not const; the
    // string inside v must not be relied on afterwards.
    if (v.is_string()) return std::move(v.get_ref<std::string&>());
    return err(invalid_type(describe_value(v), expected()));
  }
  static TextResult<std::string> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p == '"') {
      c.eat();
      return c.parse_string_body();
    }
    return err(c.peek_invalid_type(expected()));
  }
  static void write(std::string& out, const std::string& v) { append_json_string(out, v); }
  // The text goes through lossy_utf8 first because the JSON library's own dump throws by default
  // on invalid UTF-8.
  static nlohmann::json to_value(const std::string& v) { return nlohmann::json(lossy_utf8(v)); }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static ValueResult<bool> from_value(nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return err(invalid_type(describe_value(v), expected()));
  }
  static TextResult<bool> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p == 't' || *p == 'f') {
      c.eat();
      // The first letter is already taken, so only the remainder is matched: for true, 't' is
      // eaten and "rue" must follow. The peeked byte in p still holds the letter and decides the
      // result below.
      auto r = c.parse_ident(*p == 't' ? "rue" : "alse");
      if (!r) return err(std::move(r).error());
      return *p == 't';
    }
    return err(c.peek_invalid_type(expected()));
  }
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
  static nlohmann::json to_value(bool v) { return nlohmann::json(v); }
};

// The type name used in failure texts. IntegerCodec needs a specialisation here for each integer
// type it is instantiated with.
template <class I>
struct IntegerName;
template <>
struct IntegerName<std::int32_t> {
  static constexpr std::string_view value = "i32";
};
template <>
struct IntegerName<std::uint16_t> {
  static constexpr std::string_view value = "u16";
};
template <>
struct IntegerName<std::uint32_t> {
  static constexpr std::string_view value = "u32";
};

// Shared by the three integer kinds. Both readers first bring their input into a TextNumber and
// then go through from_number, so range rules are kept in one place.
template <class I>
struct IntegerCodec {
  static std::string expected() { return std::string(IntegerName<I>::value); }
  // Compares at 64 bits before any narrowing: for u16, 65535 passes and 65536 is refused rather
  // than wrapping to 0.
  static bool fits_unsigned(std::uint64_t u) {
    return u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  }
  // The limits of i32, u16 and u32 all fit in 64 signed bits, so the casts lose nothing. For u16
  // the lower limit is 0, so -1 is refused.
  static bool fits_signed(std::int64_t i) {
    return i >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
           i <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
  }
  // An integer outside the range is an invalid value, while a float is an invalid type whatever
  // its size, so 3.0 is refused even though it is whole.
  static ValueResult<I> from_number(const TextNumber& n) {
    switch (n.kind) {
      case TextNumber::Kind::Unsigned:
        if (fits_unsigned(n.u)) return static_cast<I>(n.u);
        return err(invalid_value(n.describe(), expected()));
      case TextNumber::Kind::Signed:
        if (fits_signed(n.i)) return static_cast<I>(n.i);
        return err(invalid_value(n.describe(), expected()));
      case TextNumber::Kind::Float:
        break;
    }
    return err(invalid_type(n.describe(), expected()));
  }
  static ValueResult<I> from_value(nlohmann::json& v) {
    TextNumber n;
    // Must be tested before is_number_integer, which is also true for unsigned values in this
    // library; in the other order a value above the int64 maximum would be read through a signed
    // type.
    if (v.is_number_unsigned()) {
      n.kind = TextNumber::Kind::Unsigned;
      n.u = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
      n.kind = TextNumber::Kind::Signed;
      n.i = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
      n.kind = TextNumber::Kind::Float;
      n.f = v.get<double>();
    } else {
      return err(invalid_type(describe_value(v), expected()));
    }
    return from_number(n);
  }
  static TextResult<I> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p == '-' || (*p >= '0' && *p <= '9')) {
      auto n = c.parse_number();
      if (!n) return err(std::move(n).error());
      auto r = from_number(*n);
      // The number has been taken by now, so the failure is placed at its last byte.
      if (!r) return err(c.error_here(std::move(r).error()));
      return *r;
    }
    return err(c.peek_invalid_type(expected()));
  }
  static void write(std::string& out, I v) { out += std::to_string(v); }
  // An i32 becomes a signed JSON number even when it is positive, so reading it back takes the
  // Signed branch of from_number.
  static nlohmann::json to_value(I v) { return nlohmann::json(v); }
};

template <>
struct Codec<std::int32_t> : IntegerCodec<std::int32_t> {};
template <>
struct Codec<std::uint16_t> : IntegerCodec<std::uint16_t> {};
template <>
struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {};

// Any JSON value, null included, held as it is.
template <>
struct Codec<nlohmann::json> {
  // Takes the whole subtree by move and cannot fail; null is a value here, not an absence.
  static ValueResult<nlohmann::json> from_value(nlohmann::json& v) { return std::move(v); }
  static TextResult<nlohmann::json> from_text(JsonCursor& c) { return c.parse_any(); }
  static void write(std::string& out, const nlohmann::json& v) { append_json_value(out, v); }
  static nlohmann::json to_value(const nlohmann::json& v) { return v; }
};

inline constexpr std::string_view kDateTimeExpected = "an RFC 3339 formatted date and time string";

// Reading and writing for both date-time kinds; D picks the conversion and the output format at
// compile time.
template <class D>
struct DateTimeCodec {
  static std::string expected() { return std::string(kDateTimeExpected); }
  static ValueResult<D> convert(const std::string& text) {
    auto parsed = parse_rfc3339(text);
    if (!parsed) return err(std::move(parsed).error());
    // Both kinds start from the parsed UTC time, so the offset written in the text is not what a
    // local value ends up with: it is converted to the local zone instead.
    if constexpr (std::is_same_v<D, UtcDateTime>) {
      return parsed->utc;
    } else {
      return to_local_zone(parsed->utc);
    }
  }
  static ValueResult<D> from_value(nlohmann::json& v) {
    if (!v.is_string()) return err(invalid_type(describe_value(v), expected()));
    return convert(v.get_ref<const std::string&>());
  }
  static TextResult<D> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p != '"') return err(c.peek_invalid_type(expected()));
    c.eat();
    auto s = c.parse_string_body();
    if (!s) return err(std::move(s).error());
    auto r = convert(*s);
    // The closing quote was the last byte taken, so a string that is no valid date-time is
    // reported there.
    if (!r) return err(c.error_here(std::move(r).error()));
    return *r;
  }
  static std::string format(const D& v) {
    if constexpr (std::is_same_v<D, UtcDateTime>) {
      return format_utc_rfc3339(v);
    } else {
      return format_local_rfc3339(v);
    }
  }
  static void write(std::string& out, const D& v) { append_json_string(out, format(v)); }
  static nlohmann::json to_value(const D& v) { return nlohmann::json(format(v)); }
};

template <>
struct Codec<UtcDateTime> : DateTimeCodec<UtcDateTime> {};
template <>
struct Codec<LocalDateTime> : DateTimeCodec<LocalDateTime> {};

// Optional X: null is none.
template <class T>
struct Codec<std::optional<T>> {
  static ValueResult<std::optional<T>> from_value(nlohmann::json& v) {
    // Null is settled before the inner codec is asked, so even an optional holding any JSON value
    // reads null as none.
    if (v.is_null()) return std::optional<T>{};
    auto r = Codec<T>::from_value(v);
    if (!r) return err(std::move(r).error());
    return std::optional<T>(std::move(*r));
  }
  static TextResult<std::optional<T>> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    // No other JSON value starts with 'n', so taking the letter commits to null; a misspelling
    // such as "nul" fails here and is never offered to T.
    if (*p == 'n') {
      c.eat();
      auto r = c.parse_ident("ull");
      if (!r) return err(std::move(r).error());
      return std::optional<T>{};
    }
    // The inner reader's failure is passed on unchanged, so the message names what T expects and
    // does not mention null.
    auto r = Codec<T>::from_text(c);
    if (!r) return err(std::move(r).error());
    return std::optional<T>(std::move(*r));
  }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(out, *v);
    } else {
      out += "null";
    }
  }
  static nlohmann::json to_value(const std::optional<T>& v) {
    return v ? Codec<T>::to_value(*v) : nlohmann::json(nullptr);
  }
};

// List of X.
template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static ValueResult<std::vector<T>> from_value(nlohmann::json& v) {
    if (!v.is_array()) return err(invalid_type(describe_value(v), expected()));
    std::vector<T> out;
    out.reserve(v.size());
    // Stops at the first bad element. Elements before it may already have been moved out, so v
    // cannot be read again after a failure.
    for (auto& element : v) {
      auto r = Codec<T>::from_value(element);
      if (!r) return err(std::move(r).error());
      out.push_back(std::move(*r));
    }
    return out;
  }
  static TextResult<std::vector<T>> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p != '[') return err(c.peek_invalid_type(expected()));
    // Entered before the bracket is taken, so a depth failure points at the '[' itself. With a
    // limit of 128, 127 levels can be open and the next is refused. A failed enter changes no
    // depth and needs no leave.
    if (!c.enter()) return err(c.depth_error());
    c.eat();
    std::vector<T> out;
    TextStatus status = Unit{};
    SeqWalk walk(c);
    for (;;) {
      auto more = walk.next();
      if (!more) {
        status = err(std::move(more).error());
        break;
      }
      if (!*more) break;
      auto r = Codec<T>::from_text(c);
      if (!r) {
        status = err(std::move(r).error());
        break;
      }
      out.push_back(std::move(*r));
    }
    // Runs on success and failure alike, because the loop above only breaks and never returns;
    // otherwise the depth count would stay one too high.
    c.leave();
    auto end = c.end_seq();
    // The element's failure wins over one from end_seq, which is often just its consequence. If it
    // has no position yet, it gets the last byte taken after end_seq ran.
    if (!status) return c.fixed(TextResult<std::vector<T>>(err(std::move(status).error())));
    if (!end) return err(std::move(end).error());
    return out;
  }
  static void write(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i != 0) out += ',';
      Codec<T>::write(out, v[i]);
    }
    out += ']';
  }
  static nlohmann::json to_value(const std::vector<T>& v) {
    // Starts as an explicit array because a default-constructed JSON value is null, which is what
    // an empty list would otherwise become.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : v) out.push_back(Codec<T>::to_value(element));
    return out;
  }
};

}  // namespace vx::forms
