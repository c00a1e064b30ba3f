#pragma once
// getsettings and updatesettings: the user's settings row.
#include "commands/command_answer.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::commands {

// The settings row, created with the defaults when there is none; or
// {"InternalError": "init_setup error ...," + the error's multi-line form}.
Task<CommandAnswer> getsettings();

// Writes the record into the row of its id and answers null. A record whose
// id names no row changes nothing and is an error, like a failed update.
Task<CommandAnswer> updatesettings(UpdateSettingsRequest request);

}  // namespace vx::commands
