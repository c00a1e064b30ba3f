/*
 * Reads JSON text from a single forward-moving index and yields strings, numbers, whole JSON trees
 * or errors that carry a line and column. A reader peeks at the next byte to choose a case;
 * literals and strings have their first byte eaten before the routine for the rest runs, while
 * numbers start with the cursor still on the sign or digit. The walkers step through members and
 * elements on the same cursor and leave the closing bracket for end_map or end_seq. Errors take
 * their position from the index at the moment of failure, so what is consumed before an error is
 * built matters.
 */
#include "records/json_forms/json_cursor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "records/json_forms/text_format.hpp"

namespace vx::forms {

std::string TextError::text() const {
  if (!positioned) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Gives the wording used in type mismatch errors. Float leaves the switch for the last return, so
// only the member that belongs to the kind is read.
std::string TextNumber::describe() const {
  switch (kind) {
    case Kind::Unsigned:
      return "integer `" + std::to_string(u) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(i) + "`";
    case Kind::Float:
      break;
  }
  return "floating point `" + format_f64(f) + "`";
}

// Keeps the three kinds apart in the tree: 5 is stored as unsigned, -5 as signed and 5.0 as
// floating point.
nlohmann::json TextNumber::to_json() const {
  switch (kind) {
    case Kind::Unsigned:
      return nlohmann::json(u);
    case Kind::Signed:
      return nlohmann::json(i);
    case Kind::Float:
      break;
  }
  return nlohmann::json(f);
}

// Leaves the cursor on the byte it returns, so calling it twice is harmless. The cast to unsigned
// char keeps bytes from 0x80 up positive; without it, one of them could be mistaken for the -1
// that means end of input.
int JsonCursor::skip_ws_peek() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++index_;
  }
  return -1;
}

TextError JsonCursor::at(std::size_t i, std::string message) const {
  const std::string_view before = text_.substr(0, i);
  const std::size_t nl = before.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  TextError e{std::move(message)};
  e.positioned = true;
  e.line = 1 + static_cast<std::size_t>(std::count(
                   text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  e.column = i - line_start;
  return e;
}

// For errors found after consuming the offending byte: the column is then the 1-based place of
// that byte.
TextError JsonCursor::error_here(std::string message) const {
  return at(index_, std::move(message));
}

// For errors about a byte that was only peeked at: adding one gives the same column as if it had
// been consumed. At the end of input the offset is held at the text's size.
TextError JsonCursor::error_peek(std::string message) const {
  return at(std::min(text_.size(), index_ + 1), std::move(message));
}

// Adds the current position to an error raised without one, such as a mismatch found by a value
// check. An error that already has a position keeps it, so the innermost place is the one
// reported.
void JsonCursor::fix(TextError& error) const {
  if (!error.positioned) error = error_here(std::move(error.message));
}

// Expects the first letter to have been eaten by the caller, hence "ull" for null. The mismatching
// byte is consumed before the error is built, so the column points at it. What follows the word is
// not checked here; the caller meets it next.
TextStatus JsonCursor::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) return err(error_here("EOF while parsing a value"));
    const char c = text_[index_++];
    if (c != expected) return err(error_here("expected ident"));
  }
  return Unit{};
}

TextResult<std::uint32_t> JsonCursor::hex4() {
  if (index_ + 4 > text_.size()) {
    index_ = text_.size();
    return err(error_here("EOF while parsing a string"));
  }
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = text_[index_++];
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return err(error_here("invalid escape"));
    }
    n = n * 16 + d;
  }
  return n;
}

namespace {

// Writes the shortest UTF-8 form of a code point. The caller has already refused lone surrogates
// and joined pairs, so values stay within 0x10FFFF. Example: 0x20AC takes the three-byte branch
// and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Starts just after the opening quote and returns the decoded text with the closing quote
// consumed. Each pass copies a plain run, then handles the one byte that stopped it: a quote, an
// escape, a control character or the start of a multi-byte sequence.
TextResult<std::string> JsonCursor::parse_string_body() {
  std::string out;
  for (;;) {
    // Printable ASCII other than the quote and the backslash is taken a run
    // at a time: a reply's sealed texts run to megabytes.
    std::size_t run = index_;
    while (run < text_.size()) {
      const auto r = static_cast<unsigned char>(text_[run]);
      if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
      ++run;
    }
    if (run > index_) {
      out.append(text_.substr(index_, run - index_));
      index_ = run;
    }
    if (index_ >= text_.size()) return err(error_here("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"') {
      ++index_;
      return out;
    }
    if (c == '\\') {
      ++index_;
      if (index_ >= text_.size()) return err(error_here("EOF while parsing a string"));
      const char e = text_[index_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto n = hex4();
          if (!n) return err(std::move(n).error());
          std::uint32_t cp = *n;
          // A low surrogate has no meaning without a high one before it, so it is refused before
          // the pair logic below.
          if (cp >= 0xDC00 && cp <= 0xDFFF)
            return err(error_here("lone leading surrogate in hex escape"));
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (char want : {'\\', 'u'}) {
              if (index_ >= text_.size()) return err(error_here("EOF while parsing a string"));
              if (text_[index_] != want) {
                ++index_;
                return err(error_here("unexpected end of hex escape"));
              }
              ++index_;
            }
            auto n2 = hex4();
            if (!n2) return err(std::move(n2).error());
            if (*n2 < 0xDC00 || *n2 > 0xDFFF)
              return err(error_here("lone leading surrogate in hex escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*n2 - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return err(error_here("invalid escape"));
      }
      continue;
    }
    if (c < 0x20) {
      ++index_;
      return err(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++index_;
      continue;
    }
    // A length of 0 marks bytes that are refused as UTF-8; otherwise the whole sequence is copied
    // unchanged.
    const std::size_t n = utf8_sequence_length(text_, index_);
    if (n == 0) {
      ++index_;
      return err(error_here("invalid unicode code point"));
    }
    out.append(text_.substr(index_, n));
    index_ += n;
  }
}

// Checks the JSON number grammar by hand and gathers the integer digits on the way. Plain integers
// keep their exact value; a fraction, an exponent or an integer too large for 64 bits makes the
// whole literal go through strtod instead.
TextResult<TextNumber> JsonCursor::parse_number() {
  const std::size_t start = index_;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++index_;
  }
  if (index_ >= text_.size()) return err(error_here("EOF while parsing a value"));
  const char first = text_[index_++];
  bool is_float = false;
  bool overflow = false;
  std::uint64_t n = 0;
  if (first == '0') {
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at the 1.
    if (const int p = peek(); p >= '0' && p <= '9') return err(error_peek("invalid number"));
  } else if (first >= '1' && first <= '9') {
    n = static_cast<std::uint64_t>(first - '0');
    while (true) {
      const int p = peek();
      if (p < '0' || p > '9') break;
      const auto d = static_cast<std::uint64_t>(p - '0');
      // Tests before multiplying, so n never wraps. For 18446744073709551616 the last step has n =
      // 1844674407370955161 and d = 6, while the bound is 1844674407370955160, so overflow is set.
      // The remaining digits are still consumed because the literal is read again below.
      if (!overflow && n > (UINT64_MAX - d) / 10) overflow = true;
      if (!overflow) n = n * 10 + d;
      ++index_;
    }
  } else {
    return err(error_here("invalid number"));
  }
  if (peek() == '.') {
    is_float = true;
    ++index_;
    bool digit = false;
    while (peek() >= '0' && peek() <= '9') {
      digit = true;
      ++index_;
    }
    // At least one digit must follow the point. "1." at the end of the text is reported as end of
    // input, while "1.x" is an invalid number.
    if (!digit) {
      if (index_ < text_.size()) return err(error_peek("invalid number"));
      return err(error_peek("EOF while parsing a value"));
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    if (index_ >= text_.size()) return err(error_here("EOF while parsing a value"));
    const char d = text_[index_++];
    if (d < '0' || d > '9') return err(error_here("invalid number"));
    while (peek() >= '0' && peek() <= '9') ++index_;
  }
  TextNumber out;
  if (is_float || overflow) {
    const std::string literal(text_.substr(start, index_ - start));
    const double f = std::strtod(literal.c_str(), nullptr);
    // A literal beyond the range of double, such as 1e400, is an error and does not become
    // infinity.
    if (std::isinf(f)) return err(error_here("number out of range"));
    out.kind = TextNumber::Kind::Float;
    out.f = f;
    return out;
  }
  if (!negative) {
    out.kind = TextNumber::Kind::Unsigned;
    out.u = n;
    return out;
  }
  // "-0" and negatives below the signed range read as floating point.
  const auto neg = static_cast<std::int64_t>(0 - n);
  // The subtraction above wraps, so its sign shows whether the value fits. For n = 2^63 it gives
  // the smallest int64, which is negative and stays Signed; for n = 2^63 + 1 it gives 2^63 - 1, so
  // the number becomes a Float. Zero comes here too and keeps its minus sign as -0.0.
  if (n == 0 || neg >= 0) {
    out.kind = TextNumber::Kind::Float;
    out.f = -static_cast<double>(n);
  } else {
    out.kind = TextNumber::Kind::Signed;
    out.i = neg;
  }
  return out;
}

TextStatus JsonCursor::parse_colon() {
  const int p = skip_ws_peek();
  if (p == ':') {
    eat();
    return Unit{};
  }
  if (p < 0) return err(error_peek("EOF while parsing an object"));
  return err(error_peek("expected `:`"));
}

// Checks and discards one value, keeping the open brackets in `frames` instead of recursing.
// Strings and numbers go through the normal parsers, so a malformed one fails even though its
// value is dropped. It stops right after the value and leaves any white space that follows.
TextStatus JsonCursor::skip_value() {
  // Iterative, so a skipped value may nest at any depth.
  std::vector<char> frames;
  for (;;) {
    const int p = skip_ws_peek();
    if (p < 0) return err(error_peek("EOF while parsing a value"));
    bool opened = false;
    switch (p) {
      case 'n':
        eat();
        if (auto r = parse_ident("ull"); !r) return r;
        break;
      case 't':
        eat();
        if (auto r = parse_ident("rue"); !r) return r;
        break;
      case 'f':
        eat();
        if (auto r = parse_ident("alse"); !r) return r;
        break;
      case '"': {
        eat();
        auto s = parse_string_body();
        if (!s) return err(std::move(s).error());
        break;
      }
      case '[':
      case '{':
        eat();
        frames.push_back(static_cast<char>(p));
        opened = true;
        break;
      default:
        if (p == '-' || (p >= '0' && p <= '9')) {
          auto n = parse_number();
          if (!n) return err(std::move(n).error());
          break;
        }
        return err(error_peek("expected value"));
    }
    // After a value or an opening bracket: close what ends here.
    bool accept_comma = !opened;
    // For {"a":[1]}, after the 1 this loop pops '[' and then '{', finds no frame left and returns.
    // A comma ends the loop so that the next member or element is read.
    for (;;) {
      if (frames.empty()) return Unit{};
      const char frame = frames.back();
      const int q = skip_ws_peek();
      if (q < 0) {
        return err(
            error_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
      }
      if (q == ',' && accept_comma) {
        eat();
        break;
      }
      if ((q == ']' && frame == '[') || (q == '}' && frame == '{')) {
        eat();
        frames.pop_back();
        accept_comma = true;
        continue;
      }
      // Once a value has been read, only a comma or the matching bracket may follow. Right after
      // an opening bracket any other byte is left for the code that reads the first key or value,
      // which judges it.
      if (accept_comma) {
        return err(error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
      }
      break;
    }
    // The loop above returns when no frame is left, so back() has an element here. In an object
    // the key and colon are consumed now, and the next outer pass reads the member's value just
    // like a list element.
    if (frames.back() == '{') {
      const int q = skip_ws_peek();
      if (q < 0) return err(error_peek("EOF while parsing an object"));
      if (q != '"') return err(error_peek("key must be a string"));
      eat();
      auto key = parse_string_body();
      if (!key) return err(std::move(key).error());
      if (auto r = parse_colon(); !r) return r;
    }
  }
}

// Builds the tree by recursion, so enter() bounds the nesting of lists and objects and fails
// before the bracket is consumed.
TextResult<nlohmann::json> JsonCursor::parse_any() {
  const int p = skip_ws_peek();
  if (p < 0) return err(error_peek("EOF while parsing a value"));
  switch (p) {
    case 'n':
      eat();
      if (auto r = parse_ident("ull"); !r) return err(std::move(r).error());
      return nlohmann::json(nullptr);
    case 't':
      eat();
      if (auto r = parse_ident("rue"); !r) return err(std::move(r).error());
      return nlohmann::json(true);
    case 'f':
      eat();
      if (auto r = parse_ident("alse"); !r) return err(std::move(r).error());
      return nlohmann::json(false);
    case '"': {
      eat();
      auto s = parse_string_body();
      if (!s) return err(std::move(s).error());
      return nlohmann::json(std::move(*s));
    }
    case '[': {
      if (!enter()) return err(depth_error());
      eat();
      nlohmann::json arr = nlohmann::json::array();
      SeqWalk walk(*this);
      // Failures are kept in `status` and leave the loop by break, not return, so that leave()
      // always matches enter(). The closing bracket is then tried in either case, but an error
      // from the contents wins over one from the bracket.
      TextStatus status = Unit{};
      for (;;) {
        auto more = walk.next();
        if (!more) {
          status = err(std::move(more).error());
          break;
        }
        if (!*more) break;
        auto v = parse_any();
        if (!v) {
          status = err(std::move(v).error());
          break;
        }
        arr.push_back(std::move(*v));
      }
      leave();
      auto end_status = end_seq();
      if (!status) return err(std::move(status).error());
      if (!end_status) return err(std::move(end_status).error());
      return arr;
    }
    case '{': {
      if (!enter()) return err(depth_error());
      eat();
      nlohmann::json obj = nlohmann::json::object();
      MapWalk walk(*this);
      TextStatus status = Unit{};
      std::string key;
      for (;;) {
        auto more = walk.next_key(key);
        if (!more) {
          status = err(std::move(more).error());
          break;
        }
        if (!*more) break;
        if (auto r = parse_colon(); !r) {
          status = r;
          break;
        }
        auto v = parse_any();
        if (!v) {
          status = err(std::move(v).error());
          break;
        }
        obj[key] = std::move(*v);  // a repeated key keeps its last value
      }
      leave();
      auto end_status = end_map();
      if (!status) return err(std::move(status).error());
      if (!end_status) return err(std::move(end_status).error());
      return obj;
    }
    default:
      break;
  }
  if (p == '-' || (p >= '0' && p <= '9')) {
    auto n = parse_number();
    if (!n) return err(std::move(n).error());
    return n->to_json();
  }
  return err(error_peek("expected value"));
}

// Builds "found this, expected that" for the value under the cursor, which must already be past
// white space. Scalars are consumed to describe them, so the position is their end: `12` gives
// column 2. A malformed scalar returns its own error instead. Lists and objects are named without
// being consumed, so the position lies just before the bracket.
TextError JsonCursor::peek_invalid_type(std::string_view expected) {
  const int p = peek();
  std::string description;
  switch (p) {
    case 'n':
      eat();
      if (auto r = parse_ident("ull"); !r) return std::move(r).error();
      description = "null";
      break;
    case 't':
      eat();
      if (auto r = parse_ident("rue"); !r) return std::move(r).error();
      description = "boolean `true`";
      break;
    case 'f':
      eat();
      if (auto r = parse_ident("alse"); !r) return std::move(r).error();
      description = "boolean `false`";
      break;
    case '"': {
      eat();
      auto s = parse_string_body();
      if (!s) return std::move(s).error();
      description = describe_string(*s);
      break;
    }
    case '[':
      description = "sequence";
      break;
    case '{':
      description = "map";
      break;
    default:
      if (p == '-' || (p >= '0' && p <= '9')) {
        auto n = parse_number();
        if (!n) return std::move(n).error();
        description = n->describe();
        break;
      }
      return error_peek("expected value");
  }
  return error_here(invalid_type(description, expected));
}

// To be called after the one value of a text has been read; only white space may remain.
TextStatus JsonCursor::end() {
  if (skip_ws_peek() >= 0) return err(error_peek("trailing characters"));
  return Unit{};
}

// Consumes the '}' that next_key leaves in place. It also catches a caller that stopped before the
// members ran out, in which case a comma or other byte is still waiting here.
TextStatus JsonCursor::end_map() {
  const int p = skip_ws_peek();
  if (p == '}') {
    eat();
    return Unit{};
  }
  if (p == ',') return err(error_peek("trailing comma"));
  if (p < 0) return err(error_peek("EOF while parsing an object"));
  return err(error_peek("trailing characters"));
}

TextStatus JsonCursor::end_seq() {
  const int p = skip_ws_peek();
  if (p == ']') {
    eat();
    return Unit{};
  }
  // A reader that wants a fixed number of elements may stop with more to come. Looking past the
  // comma tells "[1,]", a trailing comma, from "[1,2]", which holds an element too many.
  if (p == ',') {
    eat();
    if (skip_ws_peek() == ']') return err(error_peek("trailing comma"));
    return err(error_peek("trailing characters"));
  }
  if (p < 0) return err(error_peek("EOF while parsing a list"));
  return err(error_peek("trailing characters"));
}

// Returns true with the key decoded and the cursor before the colon; the caller must read the
// colon and the value before calling again. It returns false at '}' without consuming it. `key` is
// written only on success.
TextResult<bool> MapWalk::next_key(std::string& key) {
  int p = c_.skip_ws_peek();
  if (p == '}') return false;
  if (p == ',' && !first_) {
    c_.eat();
    p = c_.skip_ws_peek();
  } else if (p >= 0) {
    // From the second member on, a comma is required. A comma before the first member also takes
    // this branch and then fails below as "key must be a string".
    if (!first_) return err(c_.error_peek("expected `,` or `}`"));
    first_ = false;
  } else {
    return err(c_.error_peek("EOF while parsing an object"));
  }
  if (p == '"') {
    c_.eat();
    auto s = c_.parse_string_body();
    if (!s) return err(std::move(s).error());
    key = std::move(*s);
    return true;
  }
  // A '}' without a comma before it has already returned false at the top, so here it can only
  // follow a comma.
  if (p == '}') return err(c_.error_peek("trailing comma"));
  if (p < 0) return err(c_.error_peek("EOF while parsing a value"));
  return err(c_.error_peek("key must be a string"));
}

// Returns true with the cursor on the first byte of the next element, which the caller must
// consume before calling again. The byte itself is not judged: for "[,1]" the first call returns
// true and the element's reader then refuses the comma.
TextResult<bool> SeqWalk::next() {
  int p = c_.skip_ws_peek();
  if (p == ']') return false;
  if (p == ',' && !first_) {
    c_.eat();
    p = c_.skip_ws_peek();
  } else if (p >= 0) {
    if (!first_) return err(c_.error_peek("expected `,` or `]`"));
    first_ = false;
  } else {
    return err(c_.error_peek("EOF while parsing a list"));
  }
  if (p == ']') return err(c_.error_peek("trailing comma"));
  if (p < 0) return err(c_.error_peek("EOF while parsing a value"));
  return true;
}

}  // namespace vx::forms
