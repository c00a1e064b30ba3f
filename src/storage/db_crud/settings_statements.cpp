// Statements on Directory, Ble, AuthSettings and AppSettings, and the wipe
// of every table at logout.
#include <mutex>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_crud/operation_frame.hpp"
#include "storage/db_crud/pass_host_cache.hpp"
#include "storage/lib/default_rows.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/sql_statement.hpp"

namespace vx::db_crud {
namespace {

using db::Statement;

// isble is a bound parameter rather than a literal, so insert_ble decides its value and the
// returned record has to agree with it.
constexpr const char* kInsertBle = "INSERT INTO Ble (mobileno,isble,bleid) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteBle = "DELETE FROM Ble";

// SQLite keeps the last insert rowid per connection, and an operation has its borrowed connection
// to itself, so inserts on other connections cannot change it. Call it right after the insert and
// before any other insert on the same handle. The 64-bit rowid is narrowed to the 32-bit id the
// records use.
std::int32_t last_id(sqlite3* db) {
  return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db));
}

// Passes a failure through unchanged and only retypes the count. The cast expects a count of zero
// or more: a -1 would come out as 18446744073709551615.
AppResult<std::uint64_t> count_of(AppResult<std::int64_t> ran) {
  if (!ran) return err(std::move(ran).error());
  return static_cast<std::uint64_t>(*ran);
}

// Shared by create_ble and replace_ble, and opens no transaction itself, so it can run inside the
// caller's. The record is built from the arguments and the new rowid, not read back; the true in
// it mirrors the 1 bound for isble, so change both together.
AppResult<Ble> insert_ble(sqlite3* db, const std::string& mobileno, const std::string& bleid) {
  return db::execute(db, kInsertBle, mobileno, std::int32_t{1}, bleid).transform([&](auto&&) {
    return Ble{last_id(db), mobileno, true, bleid};
  });
}

// Columns are matched by position, so the SELECT in read_ble must keep the order id, mobileno,
// isble, bleid. The row is moved out only when every column was read.
AppResult<Ble> read_ble_row(const Statement& s) {
  Ble row;
  return s.read_columns(row.id, row.mobileno, row.isble, row.bleid).transform([&](Unit) {
    return std::move(row);
  });
}

AppResult<Directory> read_directory_row(const Statement& s) {
  Directory row;
  return s.read_columns(row.id, row.dataid, row.mobileno, row.name, row.email).transform([&](Unit) {
    return std::move(row);
  });
}

// Serves both SELECTs on AppSettings, in first_settings_row and in create_app_settings. A column
// added here must be added to both, at the same position.
AppResult<AppSettings> read_settings_row(const Statement& s) {
  AppSettings row;
  return s
      .read_columns(row.id, row.systemstart, row.autodeviceconnect, row.maxauthtime,
                    row.main_window_hidden, row.utility_window_hidden)
      .transform([&](Unit) { return std::move(row); });
}

// An empty table is a success holding an empty optional, which create_app_settings takes as its
// cue to insert. There is no ORDER BY, so the choice of row is only well defined while the table
// holds a single one.
AppResult<std::optional<AppSettings>> first_settings_row(sqlite3* db) {
  return db::query_first<AppSettings>(db,
                                      "SELECT id, systemstart,autodeviceconnect,maxauthtime,"
                                      "main_window_hidden,utility_window_hidden FROM AppSettings "
                                      "LIMIT 1",
                                      read_settings_row);
}

// Two callers in this process never both find the table empty and insert.
std::mutex g_create_settings_mutex;

}  // namespace

namespace blocking {

// Adds a row without removing earlier ones, while read_ble returns just one row. Use replace_ble
// when the new row must be the only one.
AppResult<Ble> create_ble(const std::string& mobileno, const std::string& bleid) {
  return run_operation("create_ble", [&](sqlite3* db) { return insert_ble(db, mobileno, bleid); });
}

AppResult<Ble> replace_ble(const std::string& mobileno, const std::string& bleid) {
  return run_operation("replace_ble", [&](sqlite3* db) -> AppResult<Ble> {
    // The write lock is taken up front, so no other writer can slip in between the delete and the
    // insert.
    auto tx = db::Transaction::begin(db, "BEGIN IMMEDIATE");
    if (!tx) return err(std::move(tx).error());
    auto cleared = db::execute(db, kDeleteBle);
    if (!cleared) return err(std::move(cleared).error());
    auto row = insert_ble(db, mobileno, bleid);
    if (!row) return row;
    // The record is handed out only once the commit has succeeded; if the commit fails, the caller
    // gets that error instead of a row that was never stored.
    return tx->commit().and_then([&](auto&&) { return std::move(row); });
  });
}

AppResult<std::uint64_t> clear_all_bles() {
  return run_operation("clear_all_bles",
                       [](sqlite3* db) { return count_of(db::execute(db, kDeleteBle)); });
}

AppResult<std::optional<Ble>> read_ble() {
  return run_operation("read_ble", [](sqlite3* db) {
    return db::query_first<Ble>(db, "SELECT id, mobileno,isble,bleid FROM Ble LIMIT 1",
                                read_ble_row);
  });
}

// A single INSERT is atomic by itself in SQLite, so no explicit transaction is opened. The result
// is the new row's id.
AppResult<std::int32_t> create_directory_record(const DirectoryData& data) {
  return run_operation("create_directory_record", [&](sqlite3* db) -> AppResult<std::int32_t> {
    return db::execute(
               db, "INSERT INTO Directory (dataid, mobileno, name, email) VALUES (?1, ?2, ?3, ?4)",
               data.dataid, data.mobileno, data.name, data.email)
        .transform([&](auto&&) { return last_id(db); });
  });
}

// The query has no ORDER BY, so callers must not rely on the order of the records.
AppResult<std::vector<Directory>> get_all_directory() {
  return run_operation("get_all_directory", [](sqlite3* db) {
    return db::query_all<Directory>(db, "SELECT id, dataid, mobileno, name, email FROM Directory",
                                    read_directory_row);
  });
}

AppResult<std::uint64_t> delete_all_directory_records() {
  return run_operation("delete_all_directory_records", [](sqlite3* db) {
    return count_of(db::execute(db, "DELETE FROM Directory"));
  });
}

AppResult<AuthSettings> get_auth_settings() {
  return run_operation("get_auth_settings", [](sqlite3* db) -> AppResult<AuthSettings> {
    auto row = db::query_first<AuthSettings>(
        db, "SELECT mkey_auth_timestamp, ble_auth_timestamp FROM AuthSettings WHERE id = 1",
        [](const Statement& s) -> AppResult<AuthSettings> {
          // Two layers: the outer result fails when the column cannot be read, while the inner
          // optional is empty when no timestamp is stored. Only the first is an error.
          auto mkey = s.column_optional_text(0);
          if (!mkey) return err(std::move(mkey).error());
          auto ble = s.column_optional_text(1);
          if (!ble) return err(std::move(ble).error());
          return AuthSettings{std::move(mkey).value(), std::move(ble).value()};
        });
    if (!row) return err(std::move(row).error());
    // A missing row 1 becomes an error here, unlike read_ble and read_app_settings, which return
    // an empty optional. The update below cannot create the row, so this depends on the default
    // rows being in place.
    if (!*row) return err(AppError::database("Query returned no rows"));
    return std::move(**row);
  });
}

// Both columns are written on every call. To change one timestamp, read the current pair first and
// pass the other value back, or it is overwritten. Without row 1 the UPDATE matches nothing, which
// SQLite does not treat as an error.
AppResult<std::uint64_t> update_auth_settings(
    const std::optional<std::string>& mkey_auth_timestamp,
    const std::optional<std::string>& ble_auth_timestamp) {
  return run_operation("update_auth_settings", [&](sqlite3* db) {
    return count_of(db::execute(db,
                                "UPDATE AuthSettings SET\n"
                                "                mkey_auth_timestamp = ?1,\n"
                                "                ble_auth_timestamp = ?2\n"
                                "            WHERE id = 1",
                                mkey_auth_timestamp, ble_auth_timestamp));
  });
}

AppResult<std::optional<AppSettings>> read_app_settings() {
  return run_operation("read_app_settings", first_settings_row);
}

AppResult<AppSettings> create_app_settings() {
  return run_operation("create_app_settings", [](sqlite3* db) -> AppResult<AppSettings> {
    // Taken after the connection is borrowed, so each thread waiting here also keeps one pool
    // connection in use.
    std::lock_guard serial(g_create_settings_mutex);
    // IMMEDIATE takes the write lock first, so other processes wait as well.
    auto tx = db::Transaction::begin(db, "BEGIN IMMEDIATE");
    if (!tx) return err(std::move(tx).error());
    // Must run inside the transaction: with the write lock held, an empty result stays true until
    // the insert below.
    auto existing = first_settings_row(db);
    if (!existing) return err(std::move(existing).error());
    if (*existing) {
      // Nothing was changed on this path, but the commit ends the transaction and releases the
      // write lock before the row is returned.
      return tx->commit().transform([&](auto&&) { return std::move(**existing); });
    }
    // The defaults in column order are systemstart 0, autodeviceconnect 0, maxauthtime 2, and 0
    // for both hidden flags.
    auto ran = db::execute(db,
                           "INSERT INTO AppSettings (systemstart, autodeviceconnect, maxauthtime, "
                           "main_window_hidden, utility_window_hidden) VALUES (?1, ?2, ?3, ?4, ?5)",
                           std::int32_t{0}, std::int32_t{0}, std::int32_t{2}, std::int32_t{0},
                           std::int32_t{0});
    if (!ran) return err(std::move(ran).error());
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    // Reads the row back by its own id, so the caller gets the values as stored, through the same
    // reader as an existing row. The id stays 64-bit here because it is only bound to the query.
    auto row = db::query_first<AppSettings>(
        db,
        "SELECT id, systemstart, autodeviceconnect, maxauthtime, main_window_hidden, "
        "utility_window_hidden FROM AppSettings WHERE id = ?",
        read_settings_row, id);
    if (!row) return err(std::move(row).error());
    if (!*row) return err(AppError::database("Query returned no rows"));
    return tx->commit().transform([&](auto&&) { return std::move(**row); });
  });
}

// Rewrites all five settings of the row named by s.id, so start from a record that was read, not
// from a default-made one. An id that matches no row changes nothing, and SQLite reports no error
// for it.
AppResult<std::uint64_t> update_app_settings(const AppSettings& s) {
  return run_operation("update_app_settings", [&](sqlite3* db) {
    return count_of(db::execute(db,
                                "UPDATE AppSettings SET systemstart = ?, autodeviceconnect = ?, "
                                "maxauthtime = ?, main_window_hidden = ?, utility_window_hidden = "
                                "? WHERE id = ?",
                                s.systemstart, s.autodeviceconnect, s.maxauthtime,
                                s.main_window_hidden, s.utility_window_hidden, s.id));
  });
}

AppResult<Unit> clear_all_tables_except_logs() {
  return run_operation("clear_all_tables_except_logs", [](sqlite3* db) -> AppResult<Unit> {
    {
      // Same order as create_app_settings: mutex first, then the write lock. In the reverse order
      // one thread could hold the write lock while waiting for the mutex, and the other hold the
      // mutex until its busy timeout ran out.
      std::lock_guard serial(g_create_settings_mutex);
      auto tx = db::Transaction::begin(db, "BEGIN IMMEDIATE");
      if (!tx) return err(std::move(tx).error());
      for (const char* table : db::kTableNames) {
        // SQLite cannot bind a table name as a parameter, so it is joined into the text; the names
        // come from the constant kTableNames.
        auto ran = db::execute(db, std::string("DELETE FROM ") + table);
        if (!ran) return err(std::move(ran).error());
      }
      // Done before the commit, so no other connection sees the tables emptied without their
      // default rows, and get_auth_settings still finds row 1 afterwards.
      auto restored = db::insert_default_settings_rows(db);
      if (!restored) return restored;
      auto committed = tx->commit();
      if (!committed) return committed;
    }
    // Reached only after a successful commit; every failure above returns first and leaves the
    // cache matching the untouched table. Clearing also raises the cache's generation, so a scan
    // that began earlier drops its results in finish instead of putting old rows back.
    pass_host_cache().clear();
    log_record("db_crud: clear_all_tables_except_logs completed successfully", LogLevel::Info,
               std::nullopt, db::kDbCrudFile);
    return Unit{};
  });
}

}  // namespace blocking

// The parameter is moved into the closure because the blocking form takes a reference and may run
// on another thread; the closure owns the data until the call has returned. The other task forms
// with arguments do the same.
Task<AppResult<std::int32_t>> create_directory_record(DirectoryData data) {
  auto body = [d = std::move(data)] { return blocking::create_directory_record(d); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::vector<Directory>>> get_all_directory() {
  auto body = [] { return blocking::get_all_directory(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> delete_all_directory_records() {
  auto body = [] { return blocking::delete_all_directory_records(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Ble>> create_ble(std::string mobileno, std::string bleid) {
  auto body = [m = std::move(mobileno), b = std::move(bleid)] {
    return blocking::create_ble(m, b);
  };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Ble>> replace_ble(std::string mobileno, std::string bleid) {
  auto body = [m = std::move(mobileno), b = std::move(bleid)] {
    return blocking::replace_ble(m, b);
  };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<Ble>>> read_ble() {
  auto body = [] { return blocking::read_ble(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> clear_all_bles() {
  auto body = [] { return blocking::clear_all_bles(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<AuthSettings>> get_auth_settings() {
  auto body = [] { return blocking::get_auth_settings(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> update_auth_settings(std::optional<std::string> mkey_auth_timestamp,
                                                    std::optional<std::string> ble_auth_timestamp) {
  auto body = [m = std::move(mkey_auth_timestamp), b = std::move(ble_auth_timestamp)] {
    return blocking::update_auth_settings(m, b);
  };
  co_return co_await on_blocking_pool(std::move(body));
}
// Waiting for the settings mutex and for SQLite's write lock both happen inside the blocking call,
// so neither stalls a worker.
Task<AppResult<AppSettings>> create_app_settings() {
  auto body = [] { return blocking::create_app_settings(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<AppSettings>>> read_app_settings() {
  auto body = [] { return blocking::read_app_settings(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> update_app_settings(AppSettings settings) {
  auto body = [s = settings] { return blocking::update_app_settings(s); };
  co_return co_await on_blocking_pool(std::move(body));
}
// The cache clear is part of the blocking form, so once this task yields success both the tables
// and the cached hosts have been emptied.
Task<AppResult<Unit>> clear_all_tables_except_logs() {
  auto body = [] { return blocking::clear_all_tables_except_logs(); };
  co_return co_await on_blocking_pool(std::move(body));
}

}  // namespace vx::db_crud
