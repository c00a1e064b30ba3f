#pragma once

// Small text helpers shared by the JSON readers and writers: string escaping,
// replacement of invalid UTF-8, number formatting and the descriptions of
// offending values used in failure texts.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vx::forms {

// Appends `text` as a JSON string (quotes included). Invalid UTF-8 becomes
// U+FFFD; '"', '\\' and control characters are escaped, '/' is not.
void append_json_string(std::string& out, std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// Shortest text that reads back as `value`, always with a fraction or an
// exponent ("2.0", "2.5", "1e20", "1.5e-7").
std::string format_f64(double value);

// "string \"...\"" with quotes, backslashes and control characters escaped.
std::string describe_string(std::string_view text);

// The description of an in-memory value in "invalid type" texts: "null",
// "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"",
// "sequence", "map".
std::string describe_value(const nlohmann::json& value);

std::string invalid_type(std::string_view description, std::string_view expected);
std::string invalid_value(std::string_view description, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, const std::string_view* names,
                            std::size_t count);

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes
// there do not form one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

}  // namespace vx::forms
