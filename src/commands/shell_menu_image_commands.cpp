// "plugin:menu|…" and "plugin:image|…": answered with a clear refusal. The
// program's only menu is its tray menu, built natively; the windows draw
// their own title bars and have no menu bar, and the pages use no native
// images. An image from a path would also read any file a page names.
#include "commands/shell_command_parts.hpp"

namespace vx::commands {

void add_menu_and_image_commands(ShellCommandTable& t) {
  static constexpr const char* kMenu[] = {"append",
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
                                          "set_as_window_menu",
                                          "set_checked",
                                          "set_enabled",
                                          "set_icon",
                                          "set_text",
                                          "text"};
  for (const char* name : kMenu)
    t.emplace(std::string("plugin:menu|") + name,
              constant_refusal("menus are not available to pages: the program's only menu is "
                               "its tray menu"));
  // The application menu of a macOS menu bar.
  for (const char* name : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"})
    t.emplace(std::string("plugin:menu|") + name, constant_refusal("a macOS menu bar only"));
  for (const char* name : {"from_bytes", "from_path", "new", "rgba", "size"})
    t.emplace(std::string("plugin:image|") + name,
              constant_refusal("images are not available to pages"));
}

}  // namespace vx::commands
