#pragma once
// APP_HANDLE: the process-wide handle of the running application, stored once
// by the start-up hook and read by every component that reaches windows,
// page events or the shell's facilities.
#include <optional>

#include "platform/shell/shell.hpp"
#include "base/errors/app_error.hpp"

namespace vx {

using AppHandle = shell::AppPtr;

// Replaces whatever was stored. Fails only with a LockError naming APP_HANDLE.
AppResult<Unit> set_app_handle(AppHandle handle);
// A copy of the stored handle, none before start-up stored one, or LockError.
AppResult<std::optional<AppHandle>> get_app_handle();

// Tests only: forget the stored handle.
void reset_app_handle_for_tests();

}  // namespace vx
