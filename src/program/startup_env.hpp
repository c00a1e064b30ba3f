#pragma once
// What the start-up sequence calls in the modules below it: the logger, the
// main database, the back-end channel's ids and key exchange, and the
// long-running services it starts. The composition root binds every entry
// (program/wiring.cpp); a test builds its own to record the order of calls or
// to make a step fail.
//
// Entries that return a Task are coroutines: a test that replaces one must
// keep its captures alive until every started task has ended.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/db_rows.hpp"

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

struct StartupEnv {
  // Logging (console facade, logger state, periodic flush, version label).
  std::function<Result<Unit, std::string>()> init_logger;
  std::function<Task<bool>()> logger_initialized;
  std::function<void()> start_log_flush_task;
  std::function<Task<void>(std::string)> set_version_name;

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

  // Back-end channel: the process-wide ids and the key exchange.
  std::function<Task<void>(std::string)> set_platform_id;
  std::function<Task<void>(std::string)> set_network_key;
  std::function<Task<std::string>()> get_network_key;
  std::function<Task<AppResult<std::string>>()> perform_key_exchange;

  // Fingerprint key link, mouse listener, extension server.
  std::function<Task<AppResult<Unit>>()> ble_init;
  std::function<Task<void>()> setup_mouse_listener;
  // Runs the extension link it is given (none: nothing to run).
  std::function<Task<void>()> websocket_server_run;
};

}  // namespace vx
