#pragma once
// Compact JSON text of an in-memory value. Never throws: invalid UTF-8 in a
// string is replaced rather than failing the writer.
#include <string>

#include <nlohmann/json.hpp>

namespace vx {

inline std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vx
