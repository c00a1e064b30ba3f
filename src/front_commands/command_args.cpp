/*
 * Names the argument types a command can ask for and passes each request to one template reader,
 * whose type argument selects the conversion. The command and key go along with the arguments for
 * use in the error text. The table's check and the command bodies share these readers, so both
 * apply the same rules to an argument.
 */
#include "front_commands/command_args.hpp"

#include "utils/json_forms/forms.hpp"

namespace vx::commands {

Result<std::string, std::string> read_text_arg(const nlohmann::json& args, std::string_view command,
                                               std::string_view key) {
  return forms::arg_from_command<std::string>(args, command, key);
}

// The optional type keeps none apart from an empty text, a difference that read_text_arg cannot
// express.
Result<std::optional<std::string>, std::string> read_optional_text_arg(const nlohmann::json& args,
                                                                       std::string_view command,
                                                                       std::string_view key) {
  return forms::arg_from_command<std::optional<std::string>>(args, command, key);
}

Result<std::vector<std::string>, std::string> read_text_list_arg(const nlohmann::json& args,
                                                                 std::string_view command,
                                                                 std::string_view key) {
  return forms::arg_from_command<std::vector<std::string>>(args, command, key);
}

Result<bool, std::string> read_bool_arg(const nlohmann::json& args, std::string_view command,
                                        std::string_view key) {
  return forms::arg_from_command<bool>(args, command, key);
}

}  // namespace vx::commands
