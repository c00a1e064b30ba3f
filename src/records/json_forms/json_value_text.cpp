/*
 * Turns an in-memory JSON value into compact text and measures how deeply one nests. The writer
 * appends to one shared string and calls itself for each child, while the nesting check keeps its
 * own list of pending values instead of recursing.
 */
#include "records/json_forms/json_value_text.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "records/json_forms/text_format.hpp"

namespace vx::forms {

void append_json_value(std::string& out, const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded:
    case T::binary:
      out += "null";
      return;
    case T::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case T::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case T::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case T::number_float: {
      const double f = value.get<double>();
      // JSON has no token for infinity or NaN, so both are written as null.
      out += std::isfinite(f) ? format_f64(f) : "null";
      return;
    }
    case T::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, element);
      }
      out += ']';
      return;
    }
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, it.key());
        out += ':';
        append_json_value(out, it.value());
      }
      out += '}';
      return;
    }
  }
}

std::string json_value_text(const nlohmann::json& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

bool nesting_reaches(const nlohmann::json& value, int limit) {
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    // This must be a copy, since pop_back destroys the entry.
    const auto [v, depth] = pending.back();
    pending.pop_back();
    // Scalars add no level, so they are dropped before the limit is tested. For [[1]] the outer
    // array is level 1 and the inner one level 2: limit 2 gives true, limit 3 gives false.
    if (!v->is_array() && !v->is_object()) continue;
    if (depth >= limit) return true;
    for (const auto& child : *v) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace vx::forms
