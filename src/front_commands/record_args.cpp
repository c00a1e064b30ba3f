/*
 * Checks that a call's arguments can be read as a given record, by running the record's own reader
 * and passing on its error text. The record itself is dropped, so a caller that needs the values
 * must run that reader itself.
 */
#include "front_commands/record_args.hpp"

#include "utils/logger/log_message_record.hpp"
#include "utils/structs/db_rows_json.hpp"
#include "utils/structs/utility_state.hpp"

namespace vx::commands {
namespace {

// Turns a reader's result of any type into success without a value, or into the same error, moved
// and not reworded.
template <class T>
Result<Unit, std::string> checked(Result<T, std::string> r) {
  if (!r) return err(std::move(r).error());
  return Unit{};
}

}  // namespace

Result<Unit, std::string> read_app_settings_arg(const nlohmann::json& args) {
  return checked(app_settings_from_command(args));
}
Result<Unit, std::string> read_auth_done_struct_arg(const nlohmann::json& args) {
  return checked(auth_done_struct_from_command(args));
}
Result<Unit, std::string> read_single_finger_print_arg(const nlohmann::json& args) {
  return checked(single_finger_print_from_command(args));
}
Result<Unit, std::string> read_utility_state_arg(const nlohmann::json& args) {
  return checked(utility_state_from_command(args));
}
Result<Unit, std::string> read_menu_item_action_arg(const nlohmann::json& args) {
  return checked(utility_button_menu_item_action_from_command(args));
}
Result<Unit, std::string> read_log_message_arg(const nlohmann::json& args) {
  return checked(log_message_from_command(args));
}

}  // namespace vx::commands
