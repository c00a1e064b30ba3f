#pragma once
// The operations of neighbouring subsystems that the application layer calls,
// behind one table. Each entry is bound to its subsystem's own function once
// that subsystem is in the build; until then it is a stand-in that logs that
// the service is not available yet and returns. Tests replace entries to
// record the order of calls or to make a step fail.
//
// Entries that return a Task are coroutines: a test that replaces one must
// keep its captures alive until every started task has ended.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "session/app_handle.hpp"
#include "base/errors/app_error.hpp"
#include "logger/log_message_record.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::extension_link {
class ExtensionLink;
}

namespace vx {

// What the start-up hook gets when it takes the main database for its table
// check: a hold on the pool lock and one connection (released when the hold
// is dropped), or the step that failed.
struct StartupDatabase {
  // Poisoned: a holder of the pool lock failed; the start cannot go on.
  enum class Outcome { Ready, NoPool, NoConnection, TablesFailed, Poisoned };
  Outcome outcome = Outcome::Ready;
  std::optional<AppError> error;  // NoConnection, TablesFailed
  std::shared_ptr<void> hold;     // Ready, and kept on failure until the hook ends
};

struct NeighbourServices {
  // Logging (console facade, logger state, periodic flush, version label).
  std::function<Result<Unit, std::string>()> init_logger;
  std::function<Task<bool>()> logger_initialized;
  std::function<void()> start_log_flush_task;
  std::function<Task<void>(std::string)> set_version_name;
  std::function<Task<void>(LogMessage)> log_write;

  // Main database.
  std::function<StartupDatabase()> take_database_and_create_tables;
  // The installation key that seals secret columns, found or made before
  // anything is sealed; the callback runs before the person is asked to
  // unlock the keyring that holds it.
  std::function<Task<AppResult<Unit>>(std::function<void()>)> prepare_installation_key;
  std::function<Task<AppResult<Unit>>()> clear_all_passes;
  std::function<Task<AppResult<std::optional<PlatformId>>>()> read_platform_id;
  std::function<Task<AppResult<Unit>>(std::string)> create_platform_id;
  std::function<Task<AppResult<Unit>>()> clear_all_encryption_keys;
  std::function<Task<AppResult<Unit>>(std::string)> create_encryption_key;
  std::function<Task<AppResult<std::optional<AppSettings>>>()> read_app_settings;
  std::function<Task<AppResult<AppSettings>>()> create_app_settings;

  // Back-end channel: the process-wide ids and the key exchange.
  std::function<Task<void>(std::string)> set_platform_id;
  std::function<Task<void>(std::string)> set_network_key;
  std::function<Task<std::string>()> get_network_key;
  std::function<Task<AppResult<std::string>>()> perform_key_exchange;

  // Front-end data requests.
  std::function<Task<void>(AppHandle, bool notify_pages)> logout;

  // Fingerprint key link, mouse listener, extension server.
  std::function<Task<AppResult<Unit>>()> ble_init;
  std::function<void()> listen_bluetooth_messages;
  std::function<Task<void>()> setup_mouse_listener;
  // Runs the extension link it is given (none: nothing to run).
  std::function<Task<void>(std::shared_ptr<extension_link::ExtensionLink>)> websocket_server_run;
};

// The table in use. Entries are read at each call.
NeighbourServices& neighbours();
// The table bound to the build's own services and stand-ins.
NeighbourServices default_neighbours();
// Tests: put the default table back.
void reset_neighbours();

}  // namespace vx
