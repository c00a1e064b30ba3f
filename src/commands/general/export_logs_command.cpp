/*
 * Reads the user's number from the session first, then awaits the export and wraps its result.
 */
#include "commands/general/export_logs_command.hpp"

#include "session/session_state.hpp"
#include "logger/log_export.hpp"

namespace vx::commands {

Task<CommandAnswer> exportlogs() {
  std::string mobileno = session::user_mobileno();
  co_return answer_value(co_await export_logs(std::move(mobileno)));
}

}  // namespace vx::commands
