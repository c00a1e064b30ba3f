#pragma once
// Bodies of the page commands built in this layer: the pages' log records,
// system memory, start at login, notifications, start-up, logout, and the
// database request, which hands its outcome to the pages.
#include "commands/command_answer.hpp"
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// Answered at once.
CommandAnswer loggerfront(CommandCall& call, LoggerFrontRequest r);
CommandAnswer getsystemmemory(CommandCall& call);
CommandAnswer toggleautostart(ToggleAutostartRequest r);
// Asks the main window to reload its vault after the utility form saved a
// credential; only the pages can open records, so nothing is fetched here.
CommandAnswer getcredentialsrefresh(CommandCall& call);

// Started as tasks.
Task<CommandAnswer> senddesktopnotificationfrontrequest(NotificationRequest r);
Task<CommandAnswer> handledatabaseoperations(DatabaseOperationsRequest r);
Task<CommandAnswer> startinitprocess(CommandCall call);
Task<CommandAnswer> logout_frontend(CommandCall call);

}  // namespace vx::commands
