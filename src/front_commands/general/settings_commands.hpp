#pragma once
// getsettings and updatesettings: the user's settings row.
#include "front_commands/general/command_result.hpp"
#include "utils/runtime/runtime.hpp"
#include "utils/structs/db_rows.hpp"

namespace vx::general_commands {

// The settings row, created with the defaults when there is none; or
// {"InternalError": "init_setup error ...," + the error's multi-line form}.
Task<CommandResult> getsettings();

// Writes the record into the row of its id and answers null. A record whose
// id names no row changes nothing and is an error, like a failed update.
Task<CommandResult> updatesettings(AppSettings settings);

}  // namespace vx::general_commands
