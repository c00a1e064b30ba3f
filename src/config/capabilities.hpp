#pragma once
// Which window may call which command. The shell's own commands
// ("plugin:<module>|<command>") follow the resolved allow-list; the program's
// named page commands are open only to the windows that serve our embedded
// pages, never to the credential web view, which shows outside sites.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct CapabilityGrant {
  std::string capability;
  std::vector<std::string> windows;
  // The data a scoped command checks its argument against; none when unscoped.
  std::optional<nlohmann::json> scope;
};

using CapabilityTable = std::map<std::string, std::vector<CapabilityGrant>, std::less<>>;

// The resolved allow-list, 124 commands. The update host is a build setting
// (it shapes the scope of "plugin:opener|open_url").
CapabilityTable build_capability_table(std::string_view update_host);

// The grant that lets the window call the shell command, or none (refused).
const CapabilityGrant* find_grant(const CapabilityTable& table, std::string_view window_label,
                                  std::string_view command);

// The windows that serve our own pages and may use the command bridge.
const std::vector<std::string>& page_command_windows();
bool window_may_call_page_commands(std::string_view window_label);

}  // namespace vx
