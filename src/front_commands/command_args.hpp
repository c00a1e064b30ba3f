#pragma once
// Readers of a page command's named arguments. Each failure is the bridge's
// argument-error text that rejects the call before the command's work starts:
//   "invalid args `k` for command `c`: <the reader's text>", where a missing
//   key reads "command c missing required key k".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/result.hpp"

namespace vx::commands {

Result<std::string, std::string> read_text_arg(const nlohmann::json& args, std::string_view command,
                                               std::string_view key);
// Absent and null both read as none.
Result<std::optional<std::string>, std::string> read_optional_text_arg(const nlohmann::json& args,
                                                                       std::string_view command,
                                                                       std::string_view key);
Result<std::vector<std::string>, std::string> read_text_list_arg(const nlohmann::json& args,
                                                                 std::string_view command,
                                                                 std::string_view key);
Result<bool, std::string> read_bool_arg(const nlohmann::json& args, std::string_view command,
                                        std::string_view key);

}  // namespace vx::commands
