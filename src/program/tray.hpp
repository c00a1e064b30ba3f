#pragma once
// The tray icon's menu: quit, and hide or show the main and utility windows.
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx {

// The five items, in their order ("Quit" first).
std::vector<shell::MenuItem> tray_menu_items();

void on_tray_icon_event(const shell::TrayEvent& event);
void on_menu_event(const shell::AppPtr& app, const std::string& id);

}  // namespace vx
