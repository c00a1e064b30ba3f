/*
 * Runs the updater's steps on the blocking pool and turns their results into command answers. A
 * command finds its body through a table of names. Where the step compares versions, the body
 * first reads the running version and rejects the call if it is empty. It then packs the work into
 * a function that off_the_loop awaits, so the event loop stays free during downloads and file
 * work. Failures pass through update_error_answer, which sorts them into network and internal
 * errors.
 */
#include "commands/updater_commands.hpp"

#include "updater/update_install.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::commands {
namespace {

using updater::UpdateErrorKind;

// Empty when the call has no application; the callers treat that as an unknown version.
std::string running_version(const CommandCall& call) {
  return call.app ? call.app->info().version : std::string();
}

CommandAnswer version_answer(const updater::UpdateResult<std::string>& r) {
  if (!r) return reject_with(update_error_answer(r.error()));
  return nlohmann::json::object({{"version", *r}});
}

// The blocking pool hands back a default-constructible value; a Result is
// not one.
template <class F>
Task<CommandAnswer> off_the_loop(F work) {
  // The work is moved into the function and so owned by it, and the optional it returns is always
  // filled.
  auto wrapped = [work = std::move(work)] { return std::optional<CommandAnswer>(work()); };
  auto answer = co_await run_blocking(*get_runtime_handle(), std::move(wrapped));
  co_return std::move(*answer);
}

CommandAnswer no_version() {
  return reject_with(ApiError::internal("the running version is not known").to_value());
}

}  // namespace

nlohmann::json update_offer_answer(const std::optional<updater::UpdateOffer>& offer) {
  if (!offer) return nullptr;
  return nlohmann::json::object({{"body", offer->notes},
                                 {"currentVersion", offer->current_version},
                                 {"date", offer->pub_date},
                                 {"version", offer->version}});
}

nlohmann::json update_error_answer(const updater::UpdateError& error) {
  switch (error.kind) {
    case UpdateErrorKind::ManifestUnreachable:
    case UpdateErrorKind::ManifestStatus:
    case UpdateErrorKind::DownloadFailed:
    case UpdateErrorKind::DownloadStatus:
      return ApiError::network(error.text).to_value();
    // Any kind not listed above, including one added later, is reported as an internal error.
    default:
      return ApiError::internal(error.text).to_value();
  }
}

Task<CommandAnswer> updater_check(CommandCall call) {
  const std::string version = running_version(call);
  if (version.empty()) co_return no_version();
  // Captures a copy of the version, so the worker thread never touches the call or its
  // application.
  auto work = [version] {
    auto r = updater::check_for_update(version);
    if (!r) return reject_with(update_error_answer(r.error()));
    // The explicit CommandAnswer gives both returns one type, which the lambda's deduced return
    // type requires.
    return CommandAnswer(update_offer_answer(*r));
  };
  co_return co_await off_the_loop(std::move(work));
}

Task<CommandAnswer> updater_download(CommandCall call) {
  const std::string version = running_version(call);
  if (version.empty()) co_return no_version();
  auto work = [version] {
    auto r = updater::download_update(version);
    if (!r) return reject_with(update_error_answer(r.error()));
    return CommandAnswer(nlohmann::json::object({{"version", r->version}}));
  };
  co_return co_await off_the_loop(std::move(work));
}

Task<CommandAnswer> updater_install(CommandCall /*call*/) {
  // Needs no running version, as only the executable's path is passed on.
  auto work = [] { return version_answer(updater::install_update(updater::running_executable())); };
  co_return co_await off_the_loop(std::move(work));
}

Task<CommandAnswer> updater_download_and_install(CommandCall call) {
  const std::string version = running_version(call);
  if (version.empty()) co_return no_version();
  auto work = [version] {
    return version_answer(
        updater::download_and_install_update(version, updater::running_executable()));
  };
  co_return co_await off_the_loop(std::move(work));
}

namespace {

struct NamedUpdaterCommand {
  const char* name;
  UpdaterCommandBody body;
};

constexpr NamedUpdaterCommand kUpdaterCommands[] = {
    {"plugin:updater|check", updater_check},
    {"plugin:updater|download", updater_download},
    {"plugin:updater|install", updater_install},
    {"plugin:updater|download_and_install", updater_download_and_install},
};

}  // namespace

UpdaterCommandBody find_updater_command(std::string_view command) {
  for (const auto& c : kUpdaterCommands) {
    // The string_view makes this a comparison of the text, not of pointers. Only an exact name
    // matches.
    if (command == c.name) return c.body;
  }
  return nullptr;
}

std::vector<std::string> updater_command_names() {
  std::vector<std::string> names;
  // Built from the table that the lookup searches, so the two can't disagree.
  for (const auto& c : kUpdaterCommands) names.emplace_back(c.name);
  return names;
}

}  // namespace vx::commands
