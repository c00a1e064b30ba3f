#pragma once
// Readers of the record and enumeration arguments of page commands, from the
// call's arguments; each failure is the whole rejection text.
#include <nlohmann/json.hpp>
#include <string>

#include "utils/errors/result.hpp"

namespace vx::commands {

Result<Unit, std::string> read_app_settings_arg(const nlohmann::json& args);
Result<Unit, std::string> read_auth_done_struct_arg(const nlohmann::json& args);
Result<Unit, std::string> read_single_finger_print_arg(const nlohmann::json& args);
Result<Unit, std::string> read_utility_state_arg(const nlohmann::json& args);
Result<Unit, std::string> read_menu_item_action_arg(const nlohmann::json& args);
Result<Unit, std::string> read_log_message_arg(const nlohmann::json& args);

}  // namespace vx::commands
