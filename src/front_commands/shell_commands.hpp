#pragma once
// The shell's own commands that the capability tables grant to a window
// ("plugin:<module>|<command>"), carried out on the shell's facilities.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "front_commands/command_call.hpp"
#include "config/capabilities.hpp"

namespace vx::commands {

// The answer of a granted command, or none for one this program does not
// carry out (the shell then answers it as unknown). A scoped command checks
// its argument against the grant's scope.
std::optional<CommandAnswer> run_shell_command(const shell::AppPtr& app,
                                               const std::string& window_label,
                                               const std::string& command,
                                               const nlohmann::json& args,
                                               const CapabilityGrant& grant);

// Whether a path lies below the download folder, after "." and ".." are
// resolved (a "$DOWNLOAD/**" scope).
bool path_in_scope(const std::string& path, const std::string& download_folder);
// Whether an address falls under a "https://host/**" scope entry.
bool url_in_scope(const std::string& url, const std::string& pattern);

}  // namespace vx::commands
