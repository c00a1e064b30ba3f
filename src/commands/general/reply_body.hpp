#pragma once
// The body of a back-end reply as the value a command answers with. The
// shell writes answers with a recursive writer, so a value nested deeper than
// the record readers' limit is never handed on.
#include <nlohmann/json.hpp>
#include <string_view>

namespace vx::commands {

// The body read as JSON, or null when it is not JSON or nests too deep.
nlohmann::json reply_body_value(std::string_view body);

}  // namespace vx::commands
