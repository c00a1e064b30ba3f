/*
 * Finds a shell command by its full name in a table shared by all calls and runs the body stored
 * there. The table is filled by the module adders on first use and is constant from then on. The
 * address checks beside it decide what a scope entry covers.
 */
#include "commands/shell_commands.hpp"

#include "commands/shell_command_parts.hpp"
#include "base/url/url_host.hpp"

namespace vx::commands {
namespace {

const ShellCommandTable& table() {
  static const ShellCommandTable t = [] {
    ShellCommandTable out;
    add_window_commands(out);
    add_app_and_event_commands(out);
    add_path_commands(out);
    add_desktop_commands(out);
    add_opener_commands(out);
    add_menu_and_image_commands(out);
    return out;
  }();
  return t;
}

}  // namespace

bool url_in_scope(const std::string& url, const std::string& pattern) {
  static const std::string kAnyBelow = "/**";
  if (pattern.size() < kAnyBelow.size() ||
      pattern.compare(pattern.size() - kAnyBelow.size(), kAnyBelow.size(), kAnyBelow) != 0) {
    return url == pattern;
  }
  // "https://host/**": an address of that origin, as a browser reads both,
  // whose text goes on below the pattern's "/" (so "https://host.evil" and
  // "https://host@evil" stay out).
  const std::string prefix = pattern.substr(0, pattern.size() - 2);
  auto target = url::parse_url(url);
  auto base = url::parse_url(prefix);
  return target && base && target->scheme == base->scheme &&
         url::same_url_host(target->host, base->host) && target->port == base->port &&
         url.rfind(prefix, 0) == 0;
}

bool is_browser_address(const std::string& url) { return shell::is_browser_address(url); }

std::vector<std::string> shell_command_names() {
  std::vector<std::string> names;
  for (const auto& [name, body] : table()) names.push_back(name);
  return names;
}

std::optional<CommandAnswer> run_shell_command(const shell::AppPtr& app,
                                               const std::string& window_label,
                                               const std::string& command,
                                               const nlohmann::json& args,
                                               const CapabilityGrant& grant) {
  if (!app) return std::nullopt;
  auto it = table().find(command);
  if (it == table().end()) return std::nullopt;
  // ShellCall holds references to these parameters, so a body must not keep it beyond its own
  // return.
  return it->second(ShellCall{*app, window_label, command, args, grant});
}

}  // namespace vx::commands
