#pragma once
// The calls into neighbouring services that the page commands start and
// forget: logout and the pages' log records. Both go through the services
// table, so tests can watch them.
#include "logger/log_message_record.hpp"

namespace vx {

// Origin of a logout: the pages asked, or a device check found no login.
enum class LogoutOrigin { Pages = 1, NoToken = 2 };
// Starts the database-side logout as a task; only the NoToken origin
// announces it to the pages (the pages that asked already know).
void lib_logout(LogoutOrigin origin);

// Hands a page's log record to the log writer as a task and returns at once.
void spawn_front_log(LogMessage message);

}  // namespace vx
