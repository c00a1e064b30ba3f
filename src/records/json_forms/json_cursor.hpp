#pragma once

// A cursor over one JSON text for the text readers. It knows the line and
// column of every position, so each failure can say where it was found, and
// it bounds nesting so a hostile text cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"

namespace vx::forms {

// A failure of a text reader. Failures raised by the record rules (missing
// field, invalid length, ...) get their position from the reader that
// returns them, as the innermost value being read ends.
struct TextError {
  std::string message;
  bool positioned = false;
  std::size_t line = 0;
  std::size_t column = 0;

  // The message with " at line L column C".
  std::string text() const;
};

template <class T>
using TextResult = Result<T, TextError>;
using TextStatus = Result<Unit, TextError>;

inline TextError unpositioned(std::string message) { return TextError{std::move(message)}; }

// A number as the text gave it: unsigned, negative or with a fraction.
struct TextNumber {
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  std::string describe() const;
  nlohmann::json to_json() const;
};

class JsonCursor {
 public:
  // Nesting at which arrays and objects are refused (the outermost counts 1).
  static constexpr int kDepthLimit = 128;

  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Skips blanks, tabs, line feeds and carriage returns; returns the next
  // byte without taking it, or -1 at the end.
  int skip_ws_peek();
  int peek() const {
    return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
  }
  void eat() { ++index_; }
  std::size_t index() const { return index_; }

  // Failure at the last byte taken.
  TextError error_here(std::string message) const;
  // Failure at the next byte.
  TextError error_peek(std::string message) const;
  // Gives an unpositioned failure the position of the last byte taken.
  void fix(TextError& error) const;
  template <class T>
  TextResult<T> fixed(TextResult<T> r) const {
    if (!r) fix(r.error());
    return r;
  }

  // Entering an array or an object at the next byte; false when too deep.
  bool enter() {
    if (depth_ + 1 >= kDepthLimit) return false;
    ++depth_;
    return true;
  }
  void leave() { --depth_; }
  TextError depth_error() const { return error_peek("recursion limit exceeded"); }

  // The body of a string whose opening quote was taken; takes the closing one.
  TextResult<std::string> parse_string_body();
  // A number starting at the next byte ('-' or a digit).
  TextResult<TextNumber> parse_number();
  // The rest of "null", "true" or "false" after its first letter was taken.
  TextStatus parse_ident(std::string_view rest);
  // Passes over one value of any depth without keeping it.
  TextStatus skip_value();
  // Reads one value of any kind as an in-memory value (nesting counted).
  TextResult<nlohmann::json> parse_any();
  // The "invalid type" failure for the value at the next byte, which is read
  // to describe it; a syntax failure when it is no value.
  TextError peek_invalid_type(std::string_view expected);

  // After the top value: only white space may follow.
  TextStatus end();
  // After the members of an object / the elements of an array.
  TextStatus end_map();
  TextStatus end_seq();
  // The ':' after a key.
  TextStatus parse_colon();

 private:
  TextError at(std::size_t i, std::string message) const;
  TextResult<std::uint32_t> hex4();

  std::string_view text_;
  std::size_t index_ = 0;
  int depth_ = 0;
};

// Walks the members of an object after its '{' was taken.
class MapWalk {
 public:
  explicit MapWalk(JsonCursor& c) : c_(c) {}
  // The next key, or false at the closing brace (left for end_map).
  TextResult<bool> next_key(std::string& key);

 private:
  JsonCursor& c_;
  bool first_ = true;
};

// Walks the elements of an array after its '[' was taken.
class SeqWalk {
 public:
  explicit SeqWalk(JsonCursor& c) : c_(c) {}
  // True when an element starts at the next byte, false at the closing
  // bracket (left for end_seq).
  TextResult<bool> next();

 private:
  JsonCursor& c_;
  bool first_ = true;
};

}  // namespace vx::forms
