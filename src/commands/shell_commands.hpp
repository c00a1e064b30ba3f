#pragma once
// The shell's own commands that the capability tables grant to a window
// ("plugin:<module>|<command>"), carried out on the shell's facilities.
// Every granted name has a body here or among the updater's commands, and
// every body a grant (a test holds the two tables against each other).
//
// Arguments, where a command takes any (a missing or mistyped one is refused
// with the bridge's argument-error text):
//   window|*                 "label": another window (default: the caller's)
//   window|set_size          "value": {"width","height"} in physical pixels,
//                            or {"Physical": {...}} / {"Logical": {...}}
//   window|set_position      "value": {"x","y"}, the same forms
//   window|set_minimizable   "value": boolean
//   window|monitor_from_point "x", "y" in physical pixels
//   window|create            "options": {"label", "url" (a page of ours),
//                            "title", "width", "height", "x", "y", "visible",
//                            "decorations", "resizable", "transparent",
//                            "alwaysOnTop", "skipTaskbar", "center", "focus"}
//   event|emit, event|listen, event|unlisten   "event", "payload"
//   event|emit_to            "target" (a label or {"label"}), "event", "payload"
//   path|basename            "path", "ext"; dirname, extname, is_absolute,
//                            normalize "path"; join, resolve "paths" (texts)
//   path|resolve_directory   "directory" (a number or name: Cache 2, Config 3,
//                            Data 4, LocalData 5, Download 7, Temp 12,
//                            AppConfig 13, AppData 14, AppLocalData 15,
//                            Home 21), "path" below it
//   notification|notify, show  "options": {"title","body"}; batch "notifications"
//   tray|get_by_id           "id" ("main"); the other tray commands "rid"
//                            (what get_by_id gave) and "visible", "title",
//                            "tooltip"
//   clipboard-manager|write_text "text"
//   opener|open_url "url"; opener|open_path "path"; shell|open "path"
// Answers: monitors {"name","position","size","workArea":{"position","size"},
// "scaleFactor"}, sizes {"width","height"}, positions {"x","y"}.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/capabilities.hpp"
#include "commands/command_call.hpp"

namespace vx::commands {

// The answer of a granted command, or none for a name that has no body
// here (the updater's commands run as tasks elsewhere). A scoped command
// checks its argument against the grant's scope.
std::optional<CommandAnswer> run_shell_command(const shell::AppPtr& app,
                                               const std::string& window_label,
                                               const std::string& command,
                                               const nlohmann::json& args,
                                               const CapabilityGrant& grant);

// The names run_shell_command carries out, in order.
std::vector<std::string> shell_command_names();

// Whether an address falls under a "https://host/**" scope entry.
bool url_in_scope(const std::string& url, const std::string& pattern);

// An https address with a host: what the default browser may be handed.
bool is_browser_address(const std::string& url);

}  // namespace vx::commands
