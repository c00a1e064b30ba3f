/*
 * Restores the two settings rows in turn, AuthSettings first, and returns the first error.
 */
#include "flows/login/login_storage.hpp"

#include "storage/lib/sql_statement.hpp"

namespace vx::login::storage {

AppResult<Unit> restore_default_settings_rows(sqlite3* db) {
  // OR IGNORE keeps an existing row 1 instead of failing.
  auto auth = db::execute(db, "INSERT OR IGNORE INTO AuthSettings (id) VALUES (1)");
  if (!auth) return err(std::move(auth).error());
  auto settings = db_crud::blocking::create_app_settings();
  if (!settings) return err(std::move(settings).error());
  return Unit{};
}

}  // namespace vx::login::storage
