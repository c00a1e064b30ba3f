#pragma once
// The program's own services behind the environments' entries: each one a
// module's function in the shape its entry takes. program/wiring.cpp binds
// them; nothing else calls them.
#include <functional>
#include <optional>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "extension_link/server/extension_link.hpp"
#include "logger/log_message_record.hpp"
#include "program/startup_env.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::program_services {

// The shell's page event to every page.
void page_event(const std::string& event, const std::string& payload);

// Logging: the console facade and logger state, and the log database.
Result<Unit, std::string> logger_init();
Task<bool> logger_ready();
Task<void> logger_set_version_name(std::string label);
Task<void> logger_write(LogMessage m);

// The main database: the start-up hold with its table check, the
// installation key (on the blocking pool), and the rows start-up needs.
StartupDatabase take_main_database();
Task<AppResult<Unit>> db_prepare_installation_key(std::function<void()> before_unlock_prompt);
Task<AppResult<Unit>> db_clear_all_passes();
Task<AppResult<std::optional<PlatformId>>> db_read_platform_id();
Task<AppResult<Unit>> db_create_platform_id(std::string id);
Task<AppResult<Unit>> db_clear_all_encryption_keys();
Task<AppResult<Unit>> db_create_encryption_key(std::string key);
Task<AppResult<std::optional<AppSettings>>> db_read_app_settings();
Task<AppResult<AppSettings>> db_create_app_settings();

// The back-end channel's process-wide ids and its key exchange.
Task<void> channel_set_platform_id(std::string id);
Task<void> channel_set_network_key(std::string key);
Task<std::string> channel_get_network_key();
Task<AppResult<std::string>> channel_key_exchange();

// The key link's start.
// The extension server, with the page events bound to the shell's and its
// registry handed to the utility side once the port is chosen.
Task<void> extension_server_run(std::shared_ptr<extension_link::ExtensionLink> link);

// The shared utility state back to its first value, with the credential
// view's saved fill state; its JSON text or the lock's error text.
Result<std::string, std::string> reset_utility_state_on_logout();

}  // namespace vx::program_services
