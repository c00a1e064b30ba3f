/*
 * Keeps one process-wide set of callbacks behind a mutex, with defaults that log a warning or read
 * the session state until others are installed. link_hooks hands out a copy, so callers invoke the
 * callbacks outside the lock.
 */
#include "extension_link/server/link_hooks.hpp"

#include <mutex>

#include "session/session_state.hpp"
#include "extension_link/server/link_log_file.hpp"

namespace vx::extension_link {
namespace {

Task<void> standin_handle_url_detect(std::string, std::string, std::string) {
  log_record("handle_url_detect is not available in this build yet", LogLevel::Warning,
             kExtensionLinkLogFile);
  co_return;
}

std::mutex g_hooks_mutex;

// Built on first use rather than at static initialization; both callers hold g_hooks_mutex while
// they use the reference.
LinkHooks& hooks_cell() {
  static LinkHooks hooks = default_link_hooks();
  return hooks;
}

}  // namespace

LinkHooks default_link_hooks() {
  LinkHooks hooks;
  hooks.handle_url_detect = standin_handle_url_detect;
  hooks.send_to_frontend = [](const std::string& event, const std::string&) {
    log_record("page events are not bound; dropped " + event, LogLevel::Warning,
               kExtensionLinkLogFile);
  };
  hooks.user_token = [] { return session::user_token(); };
  return hooks;
}

LinkHooks link_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return hooks_cell();
}

void set_link_hooks(LinkHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  hooks_cell() = std::move(hooks);
}

}  // namespace vx::extension_link
