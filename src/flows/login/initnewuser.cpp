/*
 * Resets the local database for a new registration. clear_user_tables empties the tables and
 * restores the settings rows through run_blocking; initnewuser then creates the account row and
 * sets the session number. The steps do not form one transaction, so a failure partway returns an
 * error while the deletes already done remain.
 */
#include "flows/login/initnewuser.hpp"

#include "flows/login/account_row_update.hpp"
#include "flows/login/login_storage.hpp"
#include "flows/login/login_support.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/sql_statement.hpp"
#include "session/session_state.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::login {
namespace {

// The ten deletes and VACUUM on one connection, each its own transaction;
// then the settings rows every other part of the program relies on.
AppResult<Unit> clear_user_tables(db::PooledConnection& connection) {
  sqlite3* db = connection.handle();
  for (const char* table : kNewUserTables) {
    auto deleted = db::execute(db, std::string("DELETE FROM ") + table);
    if (!deleted) return err(std::move(deleted).error());
  }
  // SQLite refuses VACUUM inside an open transaction, so the deletes above must not be wrapped in
  // one that is still open here.
  auto vacuumed = db::execute(db, "VACUUM");
  if (!vacuumed) return err(std::move(vacuumed).error());
  return storage::restore_default_settings_rows(db);
}

}  // namespace

Task<Result<bool, ApiError>> initnewuser(std::string mobileno) {
  auto connection = db::get_db_connection();
  if (!connection) co_return err(api_error_from_app_error(std::move(connection).error()));

  // The runtime's result slot needs a default value, hence the optional.
  auto clear = [&connection]() -> std::optional<AppError> {
    auto cleared = clear_user_tables(*connection);
    if (!cleared) return std::move(cleared).error();
    return std::nullopt;
  };
  // The lambda refers to connection, which lives in this coroutine's frame and outlasts the
  // awaited work. An empty optional means success, and a filled one ends the call before a new row
  // is made.
  std::optional<AppError> failed = co_await run_blocking(*get_runtime_handle(), std::move(clear));
  if (failed) co_return err(ApiError::internal("Unexpected error"));

  auto record = account_record(
      {.mobileno = mobileno, .stage = AccountStage::New, .newuser = true, .show_welcome = true});
  auto created = co_await db_crud::create_app_data(std::move(record));
  if (!created) {
    log_record("initnewuser update_appdata_result error", LogLevel::Error,
               error_object(created.error().display()), kLoginFile);
    co_return err(ApiError::internal("initnewuser  update_appdata_result error: " +
                                     created.error().debug_pretty()));
  }
  log_record("initnewuser update_appdata_result", LogLevel::Info, ok_object(), kLoginFile);
  // The number reaches the session only once its row exists, so a failed reset or insert leaves
  // the session's number as it was.
  session::set_user_mobileno(std::move(mobileno));
  co_return true;
}

}  // namespace vx::login
