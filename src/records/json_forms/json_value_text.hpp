#pragma once

// Compact JSON text of an in-memory value, written the way the record writers
// write their own members: object members in ascending byte order of their
// keys, floats in their shortest form, invalid UTF-8 replaced. Never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace vx::forms {

void append_json_value(std::string& out, const nlohmann::json& value);
std::string json_value_text(const nlohmann::json& value);

// True when arrays and objects nest `limit` or more levels deep (the value
// itself counting as the first). Iterative, so any depth is safe to ask.
bool nesting_reaches(const nlohmann::json& value, int limit);

}  // namespace vx::forms
