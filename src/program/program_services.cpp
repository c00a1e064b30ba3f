/*
 * Adapts the database, channel, logger, extension link and utility state modules to the function
 * shapes the program's environments call. Most functions forward a single call; take_main_database
 * does more, joining the pool lock, a connection and the table check in one StartupDatabase. The
 * functions keep no state of their own: what they change lives in PLATFORMID, NETWORKKEY, the
 * databases and the shared utility state.
 */
#include "program/program_services.hpp"

#include "autofill/credential_view.hpp"
#include "autofill/utility_state_access.hpp"
#include "base/errors/co_try.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "channel/perform_key_exchange.hpp"
#include "channel/platform_id.hpp"
#include "logger/console_facade.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_writer.hpp"
#include "logger/logger_state.hpp"
#include "extension_link/server/extension_link.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"
#include "session/shared_state.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/secret_columns.hpp"

namespace vx::program_services {

void page_event(const std::string& event, const std::string& payload) {
  send_to_frontend(event, payload);
}

// The main database through the statement layer.
Task<AppResult<Unit>> db_clear_all_passes() { co_return co_await db_crud::clear_all_passes(); }

// On the blocking pool: an unlock prompt waits for the person.
Task<AppResult<Unit>> db_prepare_installation_key(std::function<void()> before_unlock_prompt) {
  auto rt = get_runtime_handle();
  auto work = [before_unlock_prompt] {
    // The result travels in an optional because the blocking pool hands back default-made values,
    // and an empty optional is one whatever AppResult allows.
    return std::optional(db::prepare_installation_key(before_unlock_prompt));
  };
  auto prepared = co_await run_blocking(*rt, std::move(work));
  co_return std::move(*prepared);
}

Task<AppResult<std::optional<PlatformId>>> db_read_platform_id() {
  co_return co_await db_crud::read_platform_id();
}

Task<AppResult<Unit>> db_create_platform_id(std::string id) {
  // A failure leaves here with its AppError; a success value is dropped, so the caller sees only
  // Unit.
  VX_CO_TRYV(co_await db_crud::create_platform_id(std::move(id)));
  co_return Unit{};
}

Task<AppResult<Unit>> db_clear_all_encryption_keys() {
  VX_CO_TRYV(co_await db_crud::clear_all_encryption_keys());
  co_return Unit{};
}

Task<AppResult<Unit>> db_create_encryption_key(std::string key) {
  VX_CO_TRYV(co_await db_crud::create_encryption_key(std::move(key)));
  co_return Unit{};
}

Task<AppResult<std::optional<AppSettings>>> db_read_app_settings() {
  co_return co_await db_crud::read_app_settings();
}

Task<AppResult<AppSettings>> db_create_app_settings() {
  co_return co_await db_crud::create_app_settings();
}

namespace {

// The pool lock first, then the connection: the connection goes back before
// the lock is let go (members end in reverse order).
struct StartupHold {
  std::unique_ptr<db::LockedDbPool> lock;
  std::optional<db::PooledConnection> connection;
};

}  // namespace

// Every return carries the hold, failures included: the lock, and the connection if one was got,
// stay taken until the last copy of hold is dropped. The set-up steps do that with hold.reset(),
// on failure in fail_setup and otherwise at the end of setup_after_tables.
StartupDatabase take_main_database() {
  auto hold = std::make_shared<StartupHold>();
  hold->lock.reset(new db::LockedDbPool(db::lock_db_pool()));
  StartupDatabase out;
  out.hold = hold;
  // Asked before pool(), so a poisoned lock gets its own outcome and its pool is never touched.
  if (hold->lock->poisoned()) {
    // The start ends: the hook fails, and the program entry gives its code.
    out.outcome = StartupDatabase::Outcome::Poisoned;
    return out;
  }
  db::ConnectionPool* pool = hold->lock->pool();
  if (!pool) {
    out.outcome = StartupDatabase::Outcome::NoPool;
    return out;
  }
  auto connection = pool->get();
  if (!connection) {
    out.outcome = StartupDatabase::Outcome::NoConnection;
    out.error = AppError::pool(connection.error());
    return out;
  }
  hold->connection.emplace(std::move(connection).value());
  // Only a failure writes outcome here; after success it keeps the value a new StartupDatabase
  // starts with.
  if (auto tables = db::create_tables(hold->connection->handle()); !tables) {
    out.outcome = StartupDatabase::Outcome::TablesFailed;
    out.error = tables.error();
  }
  return out;
}

Task<void> channel_set_platform_id(std::string id) {
  // The write is complete when the task ends, so init_setup, which awaits it, begins the key
  // exchange with the id already in place.
  PLATFORMID.write(std::move(id));
  co_return;
}

Task<void> channel_set_network_key(std::string key) {
  NETWORKKEY.write(std::move(key));
  co_return;
}

Task<std::string> channel_get_network_key() { co_return NETWORKKEY.read(); }

Task<AppResult<std::string>> channel_key_exchange() { co_return co_await perform_key_exchange(); }

Task<bool> logger_ready() { co_return co_await logger_initialized(); }

Task<void> logger_set_version_name(std::string label) {
  set_version_name(std::move(label));
  co_return;
}

Task<void> logger_write(LogMessage m) { co_await log_write(std::move(m)); }

// The program's extension link, when it has one: the port choice, then the
// accept loop.
Task<void> extension_server_run(std::shared_ptr<extension_link::ExtensionLink> link) {
  // A null link is allowed: the task then ends at once.
  if (link) co_await link->run();
}

Result<Unit, std::string> logger_init() {
  auto r = vx::init_logger();
  if (!r) return err(r.error().display());
  return Unit{};
}

// The wipe comes first and happens whether or not the reset then succeeds; the text returned is
// the reset's alone.
Result<std::string, std::string> reset_utility_state_on_logout() {
  // The credential view's saved fill state goes with the login.
  autofill::wipe_credential_view_state();
  return autofill::reset_utility_state(*app_shared_state());
}

}  // namespace vx::program_services
