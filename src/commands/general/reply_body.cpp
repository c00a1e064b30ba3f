#include "commands/general/reply_body.hpp"

#include "records/json_forms/json_cursor.hpp"
#include "records/json_forms/json_value_text.hpp"

namespace vx::commands {

nlohmann::json reply_body_value(std::string_view body) {
  // The parser itself keeps its own stack, and the value frees itself
  // without recursion; only the depth check stands between it and a writer.
  nlohmann::json data = nlohmann::json::parse(body, nullptr, false);
  if (data.is_discarded()) return nullptr;
  if (forms::nesting_reaches(data, forms::JsonCursor::kDepthLimit)) return nullptr;
  return data;
}

}  // namespace vx::commands
