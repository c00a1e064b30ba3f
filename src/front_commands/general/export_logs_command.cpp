/*
 * Hands the log export a copy of the session's mobile number, which is kUnknown before a login,
 * and returns its answer unchanged.
 */
#include "front_commands/general/export_logs_command.hpp"

#include "frontend_requests/session_state.hpp"
#include "utils/logger/log_export.hpp"

namespace vx::general_commands {

Task<nlohmann::json> exportlogs() {
  std::string mobileno = session::user_mobileno();
  co_return co_await export_logs(std::move(mobileno));
}

}  // namespace vx::general_commands
