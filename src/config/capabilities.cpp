/*
 * Builds the allow-list that maps a shell command name to its grants, and answers whether a window
 * label is covered. build_capability_table fills the table through grant and grant_both, and
 * find_grant later searches it by command and then by window. Page commands do not use the table;
 * they go by a separate fixed list of window labels. A command or window that is not listed is
 * refused.
 */
#include "config/capabilities.hpp"

#include <algorithm>
#include <initializer_list>

namespace vx {
namespace {

const std::vector<std::string> kMainWindows = {"main", "splashscreen", "utility"};
// Contains all of kMainWindows plus the two button windows, so a grant to this group alone reaches
// the main windows too.
const std::vector<std::string> kUtilityWindows = {"main", "splashscreen", "utility",
                                                  "utilitybutton", "utilitybuttonform"};
const std::vector<std::string> kWebviewWindows = {"launchwebview"};

// Appends one grant per command under a name such as "plugin:window|show". Repeated calls for the
// same command add further grants rather than replace earlier ones, and each grant holds its own
// copy of the window list and scope.
void grant(CapabilityTable& table, std::string_view module,
           std::initializer_list<std::string_view> commands, const std::string& capability,
           const std::vector<std::string>& windows,
           const std::optional<nlohmann::json>& scope = std::nullopt) {
  for (auto command : commands) {
    std::string name = "plugin:" + std::string(module) + "|" + std::string(command);
    table[name].push_back({capability, windows, scope});
  }
}

// The order decides which grant find_grant returns: "main" is in both groups and gets
// "main-windows", while "utilitybutton" is only in the second and gets "utility-windows".
void grant_both(CapabilityTable& table, std::string_view module,
                std::initializer_list<std::string_view> commands,
                const std::optional<nlohmann::json>& scope = std::nullopt) {
  grant(table, module, commands, "main-windows", kMainWindows, scope);
  grant(table, module, commands, "utility-windows", kUtilityWindows, scope);
}

}  // namespace

CapabilityTable build_capability_table(std::string_view update_host) {
  CapabilityTable t;
  grant_both(t, "app",
             {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
              "version", "shell_version"});
  grant_both(t, "autostart", {"disable", "enable"});
  grant_both(t, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant_both(t, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  grant_both(t, "menu",
             {"append",
              "create_default",
              "get",
              "insert",
              "is_checked",
              "is_enabled",
              "items",
              "new",
              "popup",
              "prepend",
              "remove",
              "remove_at",
              "set_accelerator",
              "set_as_app_menu",
              "set_as_help_menu_for_nsapp",
              "set_as_window_menu",
              "set_as_windows_menu_for_nsapp",
              "set_checked",
              "set_enabled",
              "set_icon",
              "set_text",
              "text"});
  grant_both(t, "notification",
             {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
              "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
              "permission_state", "register_action_types", "register_listener", "remove_active",
              "request_permission", "show"});
  // Both groups receive the same scope, so the limit on the path is the same whichever grant is
  // found.
  grant_both(t, "opener", {"open_path"},
             nlohmann::json::array({nlohmann::json{{"path", "$DOWNLOAD/**"}}}));
  grant_both(t, "path",
             {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"});
  grant_both(t, "resources", {"close"});
  grant_both(t, "shell", {"open"});
  grant_both(t, "tray",
             {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"});
  grant_both(t, "window",
             {"available_monitors",
              "close",
              "current_monitor",
              "cursor_position",
              "get_all_windows",
              "inner_position",
              "inner_size",
              "internal_toggle_maximize",
              "is_always_on_top",
              "is_closable",
              "is_decorated",
              "is_enabled",
              "is_focused",
              "is_fullscreen",
              "is_maximizable",
              "is_maximized",
              "is_minimizable",
              "is_minimized",
              "is_resizable",
              "is_visible",
              "minimize",
              "monitor_from_point",
              "outer_position",
              "outer_size",
              "primary_monitor",
              "scale_factor",
              "start_dragging",
              "theme",
              "title",
              "toggle_maximize"});

  // From here on, commands go to a single group instead of both.
  grant(t, "clipboard-manager", {"write_text"}, "utility-windows", kUtilityWindows);
  std::string host(update_host);
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.rfind("https://", 0) != 0) host = "https://" + host;
  grant(t, "opener", {"open_url"}, "utility-windows", kUtilityWindows,
        nlohmann::json::array({nlohmann::json{{"url", host + "/**"}}}));
  grant(t, "updater", {"check", "download", "download_and_install", "install"}, "utility-windows",
        kUtilityWindows);
  grant(t, "window", {"create", "destroy", "hide", "set_position", "set_size", "show"},
        "utility-windows", kUtilityWindows);

  // These are granted to the main windows alone, so "utilitybutton" and "utilitybuttonform" are
  // refused them, although they may call "show" or "set_size".
  grant(t, "window", {"maximize", "set_focus", "set_minimizable", "unmaximize"}, "main-windows",
        kMainWindows);

  // This is the sole grant for "launchwebview". It is a third entry under a command that
  // grant_both has already added, so the earlier grants stay in force.
  grant(t, "notification", {"is_permission_granted"}, "credential-webview", kWebviewWindows);
  return t;
}

// Returns the first grant, in the order they were added, whose window list holds the label
// exactly. The pointer refers into the table, so the table must outlive it and must not be changed
// while it is in use. Null means refused, either because the command is unknown or because no
// grant names the window.
const CapabilityGrant* find_grant(const CapabilityTable& table, std::string_view window_label,
                                  std::string_view command) {
  // The table's std::less<> comparator lets a string_view be looked up without building a
  // std::string.
  auto it = table.find(command);
  if (it == table.end()) return nullptr;
  for (const auto& g : it->second) {
    if (std::find(g.windows.begin(), g.windows.end(), window_label) != g.windows.end()) {
      return &g;
    }
  }
  return nullptr;
}

// Kept apart from the grant groups, so adding a window there does not open the page commands to
// it: "utility" has shell grants but is not in this list. The static is built once, on first use,
// and the returned reference stays valid while the program runs.
const std::vector<std::string>& page_command_windows() {
  static const std::vector<std::string> own_pages = {"main", "splashscreen", "utilitybutton",
                                                     "utilitybuttonform"};
  return own_pages;
}

bool window_may_call_page_commands(std::string_view window_label) {
  const auto& own = page_command_windows();
  return std::find(own.begin(), own.end(), window_label) != own.end();
}

}  // namespace vx
