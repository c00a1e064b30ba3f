/*
 * Reads LogMessage through the shared form readers and gives each level two spellings, capitalized
 * for JSON and lower case for output.
 */
#include "records/structs/log_message.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

Result<LogMessage, std::string> log_message_from_value(nlohmann::json value) {
  return forms::read_value<LogMessage>(std::move(value));
}

Result<LogMessage, std::string> log_message_from_command(const nlohmann::json& args) {
  return forms::arg_from_command<LogMessage>(args, "loggerfront", "options");
}

std::string_view log_level_json_name(LogLevel level) { return forms::enum_name(level); }

std::string_view log_level_written_name(LogLevel level) {
  // Indexed by ordinal, so the order must follow LogLevel: Warning is 2 and gives "warning".
  static constexpr std::array<std::string_view, 6> kWritten = {"info",    "error", "warning",
                                                               "success", "debug", "trace"};
  return kWritten[static_cast<std::size_t>(level)];
}

}  // namespace vx
