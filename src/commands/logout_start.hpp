#pragma once
// The calls the page commands start and forget: logout and the pages' log
// records. Each goes to the entry of the command services it is handed, so
// tests can watch them.
#include <functional>

#include "base/runtime/runtime.hpp"
#include "logger/log_message_record.hpp"
#include "session/app_handle.hpp"

namespace vx::commands {

using LogoutCall = std::function<Task<void>(AppHandle, bool notify_pages)>;

// Origin of a logout: the pages asked, or a device check found no login.
enum class LogoutOrigin { Pages = 1, NoToken = 2 };
// Starts the database-side logout as a task; only the NoToken origin
// announces it to the pages (the pages that asked already know).
void start_logout(LogoutCall logout, LogoutOrigin origin);

// Hands a page's log record to the log writer as a task and returns at once.
void spawn_front_log(std::function<Task<void>(LogMessage)> log_write, LogMessage message);

}  // namespace vx::commands
