// The Linux desktop shell: GTK 3 windows with WebKitGTK 4.1 web views, pages
// served from the embedded asset store under "vormilex://localhost/".
#pragma once

#include <vector>

#include "platform/shell/asset_store.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/shell_report.hpp"

namespace vx::shell {

inline constexpr const char* kAppScheme = "vormilex";
inline constexpr const char* kAppOrigin = "vormilex://localhost";

struct LinuxAppOptions {
  AppInfo info;
  std::vector<WindowConfig> windows;  // the window table
  AssetTable assets = embedded_assets();
  std::vector<unsigned char> icon_png;  // tray icon
  // The default icon of every window, one PNG per size.
  std::vector<std::vector<unsigned char>> window_icons_png;
  // WebKitWebDriver may drive the program; also on when run() gets
  // "--automation". Implies no single-instance hand-over.
  bool automation = false;
  bool single_instance = true;
  // Where the shell's reports go; the program connects its log.
  Reporter report;
};

// Call on the main thread, before anything else touches GTK.
AppPtr make_linux_app(LinuxAppOptions options);

// The address a page of the asset store is loaded from.
std::string app_page_url(const std::string& page);

}  // namespace vx::shell
