#pragma once
// Downloads that our pages start (a workbook made in the page): saved in the
// user's download folder under their own base name, never over another file.
// Downloads of any other page are refused.
#include <webkit2/webkit2.h>

#include "platform/shell/shell_report.hpp"

namespace vx::shell::linux_shell {

void connect_downloads(WebKitWebContext* context, const Reporter* report);

}  // namespace vx::shell::linux_shell
