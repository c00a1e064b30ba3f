/*
 * Puts back the default rows with two inserts that change nothing when repeated. Any existing
 * AppSettings row, whatever its id, stops the first; a clash on id 1 stops the second, which runs
 * only if the first succeeded.
 */
#include "storage/lib/default_rows.hpp"

#include "storage/lib/sql_statement.hpp"

namespace vx::db {

AppResult<Unit> insert_default_settings_rows(sqlite3* db) {
  auto settings =
      execute(db,
              "INSERT INTO AppSettings (systemstart, autodeviceconnect, maxauthtime, "
              "main_window_hidden, utility_window_hidden) SELECT ?1, ?2, ?3, ?4, ?5 "
              "WHERE NOT EXISTS (SELECT 1 FROM AppSettings)",
              std::int32_t{0}, std::int32_t{0}, std::int32_t{2}, std::int32_t{0}, std::int32_t{0});
  if (!settings) return err(std::move(settings).error());
  auto auth = execute(db, "INSERT OR IGNORE INTO AuthSettings (id) VALUES (1)");
  if (!auth) return err(std::move(auth).error());
  return Unit{};
}

}  // namespace vx::db
