#pragma once
// The shell's updater commands ("plugin:updater|check", "|download",
// "|download_and_install", "|install"), run off the event loop on the
// blocking pool. They take no arguments (any given are ignored).
//
// Answers:
//   check                 null when nothing newer is offered, else
//                         {"version", "currentVersion", "date", "body"}
//                         (date = the manifest's pub_date, body = its notes)
//   download              {"version"} once the file is downloaded and its
//                         signature checked; it waits for install
//   install               {"version"} once the executable was replaced
//   download_and_install  {"version"}, both steps
// A refusal rejects the call with {"InternalError": text} (or
// {"NetworkError": text} when the update host could not be reached), the
// text saying which check failed, for example "no update key configured".
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.hpp"
#include "updater/updater.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

nlohmann::json update_offer_answer(const std::optional<updater::UpdateOffer>& offer);
nlohmann::json update_error_answer(const updater::UpdateError& error);

Task<CommandAnswer> updater_check(CommandCall call);
Task<CommandAnswer> updater_download(CommandCall call);
Task<CommandAnswer> updater_install(CommandCall call);
Task<CommandAnswer> updater_download_and_install(CommandCall call);

// The body of a "plugin:updater|<name>" command, or null for any other name.
using UpdaterCommandBody = Task<CommandAnswer> (*)(CommandCall call);
UpdaterCommandBody find_updater_command(std::string_view command);
// The names find_updater_command knows.
std::vector<std::string> updater_command_names();

}  // namespace vx::commands
