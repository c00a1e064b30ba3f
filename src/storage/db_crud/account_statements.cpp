// Statements on PlatformId, EncryptionKeys and AppData.
#include "storage/db_crud/db_crud.hpp"
#include "storage/db_crud/operation_frame.hpp"
#include "storage/lib/secret_columns.hpp"
#include "storage/lib/sql_statement.hpp"

namespace vx::db_crud {
namespace {

using db::Statement;

// Each of these names is given to seal_column on writing and to open_column on reading. Both
// directions must keep using the same constant.
constexpr const char* kTokenColumn = "AppData.token";
constexpr const char* kPassColumn = "AppData.pass";
constexpr const char* kKeyColumn = "EncryptionKeys.key";

// Both lookups by number (the query and the read) are one statement.
constexpr const char* kSelectAppDataByMobile =
    "SELECT id, mobileno, salt, isotpsent, isotpverified, isnewuser, isshowwelcome, token, pass "
    "FROM AppData WHERE mobileno = ?1";
// There is no ORDER BY, so with several rows SQLite decides which one comes back. The column order
// must stay that of read_app_data_row.
constexpr const char* kSelectAppDataFirst =
    "SELECT id, mobileno, salt, isotpsent, isotpverified, isnewuser, isshowwelcome, token, pass "
    "FROM AppData LIMIT 1";
constexpr const char* kInsertPlatformId = "INSERT INTO PlatformId (platform_id) VALUES (?1)";
constexpr const char* kDeletePlatformIds = "DELETE FROM PlatformId";
constexpr const char* kInsertKey = "INSERT INTO EncryptionKeys (key) VALUES (?1)";
constexpr const char* kDeleteKeys = "DELETE FROM EncryptionKeys";
// The placeholders follow the binding order in write_app_data, which the update statement shares:
// ?1 is the mobile number, ?2 the salt, ?7 the token and ?8 the pass.
constexpr const char* kInsertAppData =
    "INSERT INTO AppData (mobileno, salt, isotpsent, isotpverified, isnewuser, isshowwelcome, "
    "token, pass) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* kDeleteAppData = "DELETE FROM AppData ";

// SQLite keeps this value per connection, so it must be read on the connection that ran the insert
// and before another insert there. The 64-bit row id is narrowed to the 32-bit id of the records.
std::int32_t last_id(sqlite3* db) {
  return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db));
}

// Has three outcomes: an error when a column cannot be read, none when the stored text does not
// open, and otherwise the record with the opened key.
AppResult<std::optional<EncryptionKeys>> read_key_row(const Statement& s) {
  auto id = s.column_i32(0);
  if (!id) return err(std::move(id).error());
  auto stored = s.column_text(1);
  if (!stored) return err(std::move(stored).error());
  auto key = db::open_column(*stored, kKeyColumn);
  if (!key) return std::optional<EncryptionKeys>{};
  return std::optional<EncryptionKeys>(EncryptionKeys{*id, std::move(*key)});
}

// Empty texts are what absent values are written as; they hold no secret.
std::optional<std::string> open_optional(std::optional<std::string> stored, const char* column) {
  // None and "" pass through unchanged, so a reader can get an empty text back where the writer
  // had none. A non-empty text that does not open becomes none, and the rest of the row is still
  // returned.
  if (!stored || stored->empty()) return stored;
  return db::open_column(*stored, column);
}

// The fields are filled by position, so their order here has to match the SELECT lists above.
// Token and pass are opened only after all nine columns were read without error.
AppResult<AppData> read_app_data_row(const Statement& s) {
  AppData row;
  return s
      .read_columns(row.id, row.mobileno, row.salt, row.isotpsent, row.isotpverified, row.isnewuser,
                    row.isshowwelcome, row.token, row.pass)
      .transform([&](Unit) {
        row.token = open_optional(std::move(row.token), kTokenColumn);
        row.pass = open_optional(std::move(row.pass), kPassColumn);
        return std::move(row);
      });
}

// The eight values of an AppData write: absent texts as "", secrets sealed.
struct AppDataBinding {
  // Just the values that need converting are held here; the other five are bound straight from the
  // caller's data.
  std::string salt;
  std::string token;
  std::string pass;
};

// Both secrets must be sealed before anything is returned, so a failure on either one stops the
// write before any SQL runs.
AppResult<AppDataBinding> app_data_binding(const AppDataData& data) {
  AppDataBinding b;
  b.salt = data.salt.value_or("");
  auto token = db::seal_column(data.token.value_or(""), kTokenColumn);
  if (!token) return err(std::move(token).error());
  auto pass = db::seal_column(data.pass.value_or(""), kPassColumn);
  if (!pass) return err(std::move(pass).error());
  b.token = std::move(token).value();
  b.pass = std::move(pass).value();
  return b;
}

// Serves both the insert and the update. The SQL passed in must number its placeholders in this
// order, from ?1 for mobileno to ?8 for pass. The result is what execute reports, which the
// callers replace with an id or Unit.
AppResult<std::int64_t> write_app_data(sqlite3* db, const char* sql, const AppDataData& data) {
  auto b = app_data_binding(data);
  if (!b) return err(std::move(b).error());
  return db::execute(db, sql, data.mobileno, b->salt, data.isotpsent, data.isotpverified,
                     data.isnewuser, data.isshowwelcome, b->token, b->pass);
}

AppResult<std::optional<AppData>> app_data_by_mobile(sqlite3* db, const char* sql,
                                                     const std::string& mobileno) {
  return db::query_first<AppData>(db, sql, read_app_data_row, mobileno);
}

// The table receives the sealed text, while the returned record carries the key as the caller gave
// it, so no read back is needed.
AppResult<EncryptionKeys> insert_key(sqlite3* db, const std::string& key) {
  auto sealed = db::seal_column(key, kKeyColumn);
  if (!sealed) return err(std::move(sealed).error());
  return db::execute(db, kInsertKey, *sealed).transform([&](auto&&) {
    return EncryptionKeys{last_id(db), key};
  });
}

// Clear, then write one row, as one transaction.
template <class Write>
auto replace_in_transaction(sqlite3* db, const char* delete_sql, Write write)
    -> std::invoke_result_t<Write, sqlite3*> {
  // IMMEDIATE makes SQLite take the write lock at the start, so a competing writer is met here and
  // not halfway through, after the delete.
  auto tx = db::Transaction::begin(db, "BEGIN IMMEDIATE");
  if (!tx) return err(std::move(tx).error());
  auto cleared = db::execute(db, delete_sql);
  // This return and the one after a failed write leave without reaching commit.
  if (!cleared) return err(std::move(cleared).error());
  auto written = write(db);
  if (!written) return written;
  // The written value is handed out only once the commit has succeeded; a commit error takes its
  // place.
  return tx->commit().and_then([&](auto&&) { return std::move(written); });
}

}  // namespace

namespace blocking {

// Adds a row beside those already there. Use replace_platform_id when just one row should remain.
AppResult<PlatformId> create_platform_id(const std::string& platform_id) {
  return run_operation("create_platform_id", [&](sqlite3* db) -> AppResult<PlatformId> {
    return db::execute(db, kInsertPlatformId, platform_id).transform([&](auto&&) {
      return PlatformId{last_id(db), platform_id};
    });
  });
}

AppResult<std::optional<PlatformId>> read_platform_id() {
  return run_operation("read_platform_id", [](sqlite3* db) {
    return db::query_first<PlatformId>(
        db, "SELECT id, platform_id FROM PlatformId LIMIT 1",
        [](const Statement& s) -> AppResult<PlatformId> {
          PlatformId row;
          return s.read_columns(row.id, row.platform_id).transform([&](Unit) {
            return std::move(row);
          });
        });
  });
}

// The number reported by execute is passed on, converted to the unsigned type of the result.
AppResult<std::uint64_t> clear_all_platform_ids() {
  return run_operation("clear_all_platform_ids", [](sqlite3* db) -> AppResult<std::uint64_t> {
    return db::execute(db, kDeletePlatformIds).transform([](std::int64_t n) {
      return static_cast<std::uint64_t>(n);
    });
  });
}

AppResult<EncryptionKeys> create_encryption_key(const std::string& key) {
  return run_operation("create_encryption_key", [&](sqlite3* db) { return insert_key(db, key); });
}

AppResult<std::optional<EncryptionKeys>> read_encryption_key() {
  return run_operation("read_encryption_key",
                       [](sqlite3* db) -> AppResult<std::optional<EncryptionKeys>> {
                         // The optionals are nested: the outer one tells whether a row was found,
                         // the inner one whether its key could be opened.
                         auto row = db::query_first<std::optional<EncryptionKeys>>(
                             db, "SELECT id, key FROM EncryptionKeys LIMIT 1", read_key_row);
                         if (!row) return err(std::move(row).error());
                         if (!*row) return std::optional<EncryptionKeys>{};
                         // Unwraps one level and returns the inner optional as it is. A missing
                         // row and a key that does not open therefore both reach the caller as
                         // none, while a read error stays an error.
                         return std::move(**row);
                       });
}

AppResult<std::uint64_t> clear_all_encryption_keys() {
  return run_operation("clear_all_encryption_keys", [](sqlite3* db) -> AppResult<std::uint64_t> {
    return db::execute(db, kDeleteKeys).transform([](std::int64_t n) {
      return static_cast<std::uint64_t>(n);
    });
  });
}

// The id is taken inside the operation, on the same connection as the insert.
AppResult<std::int32_t> create_app_data(const AppDataData& data) {
  return run_operation("create_app_data", [&](sqlite3* db) -> AppResult<std::int32_t> {
    return write_app_data(db, kInsertAppData, data).transform([&](auto&&) { return last_id(db); });
  });
}

// Overwrites every column except the id and the number itself. An absent salt is stored as "" and
// does not keep the old value, so the caller has to supply the full record. The count from execute
// is dropped, so a number that matches no row still gives success.
AppResult<Unit> update_app_data_by_mobile_no(const AppDataData& data) {
  return run_operation("update_app_data_by_mobile_no", [&](sqlite3* db) -> AppResult<Unit> {
    return write_app_data(db,
                          "UPDATE AppData SET salt = ?2, isotpsent = ?3, isotpverified = ?4, "
                          "isnewuser = ?5, isshowwelcome = ?6, token = ?7, pass = ?8 WHERE "
                          "mobileno = ?1",
                          data)
        .transform([&](auto&&) { return Unit{}; });
  });
}

AppResult<std::optional<AppData>> query_app_data_by_mobile_no(const std::string& mobileno) {
  return run_operation("query_app_data_by_mobile_no", [&](sqlite3* db) {
    return app_data_by_mobile(db, kSelectAppDataByMobile, mobileno);
  });
}

// Differs from query_app_data_by_mobile_no only in the operation name passed to run_operation.
AppResult<std::optional<AppData>> read_app_data_by_mobile_no(const std::string& mobileno) {
  return run_operation("read_app_data_by_mobile_no", [&](sqlite3* db) {
    return app_data_by_mobile(db, kSelectAppDataByMobile, mobileno);
  });
}

AppResult<std::optional<AppData>> read_app_data_first() {
  return run_operation("read_app_data_first", [](sqlite3* db) {
    return db::query_first<AppData>(db, kSelectAppDataFirst, read_app_data_row);
  });
}

// The statement has no WHERE, so the rows of all mobile numbers go, and an already empty table is
// no error.
AppResult<Unit> delete_app_data() {
  return run_operation("delete_app_data", [](sqlite3* db) -> AppResult<Unit> {
    return db::execute(db, kDeleteAppData).transform([&](auto&&) { return Unit{}; });
  });
}

// The delete and the insert share one transaction, so a failed insert does not commit the removal
// of the old id.
AppResult<PlatformId> replace_platform_id(const std::string& platform_id) {
  return run_operation("replace_platform_id", [&](sqlite3* db) {
    return replace_in_transaction(db, kDeletePlatformIds, [&](sqlite3* d) -> AppResult<PlatformId> {
      // Here d is the same connection as db, handed back by replace_in_transaction, so last_id(d)
      // sees this insert.
      return db::execute(d, kInsertPlatformId, platform_id).transform([&](auto&&) {
        return PlatformId{last_id(d), platform_id};
      });
    });
  });
}

AppResult<EncryptionKeys> replace_encryption_key(const std::string& key) {
  return run_operation("replace_encryption_key", [&](sqlite3* db) {
    // Sealing happens inside insert_key, after the delete. If it fails, the error leaves
    // replace_in_transaction before its commit.
    return replace_in_transaction(db, kDeleteKeys, [&](sqlite3* d) { return insert_key(d, key); });
  });
}

// Removes every AppData row, not just the one with the same mobile number, and returns the id of
// the single new row.
AppResult<std::int32_t> replace_app_data(const AppDataData& data) {
  return run_operation("replace_app_data", [&](sqlite3* db) {
    return replace_in_transaction(db, kDeleteAppData, [&](sqlite3* d) -> AppResult<std::int32_t> {
      return write_app_data(d, kInsertAppData, data).transform([&](auto&&) { return last_id(d); });
    });
  });
}

}  // namespace blocking

// The asynchronous forms below share one pattern. Arguments are taken by value and moved into the
// closure, so the blocking function's reference points at data the closure owns and not at
// something the caller may have released by the time the job runs.
Task<AppResult<PlatformId>> create_platform_id(std::string platform_id) {
  auto body = [p = std::move(platform_id)] { return blocking::create_platform_id(p); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<PlatformId>>> read_platform_id() {
  auto body = [] { return blocking::read_platform_id(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> clear_all_platform_ids() {
  auto body = [] { return blocking::clear_all_platform_ids(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<EncryptionKeys>> create_encryption_key(std::string key) {
  auto body = [k = std::move(key)] { return blocking::create_encryption_key(k); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<EncryptionKeys>>> read_encryption_key() {
  auto body = [] { return blocking::read_encryption_key(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::uint64_t>> clear_all_encryption_keys() {
  auto body = [] { return blocking::clear_all_encryption_keys(); };
  co_return co_await on_blocking_pool(std::move(body));
}
// The whole record is moved into the closure, so later changes to the caller's own copy do not
// affect the write.
Task<AppResult<std::int32_t>> create_app_data(AppDataData data) {
  auto body = [d = std::move(data)] { return blocking::create_app_data(d); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Unit>> update_app_data_by_mobile_no(AppDataData data) {
  auto body = [d = std::move(data)] { return blocking::update_app_data_by_mobile_no(d); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<AppData>>> query_app_data_by_mobile_no(std::string mobileno) {
  auto body = [m = std::move(mobileno)] { return blocking::query_app_data_by_mobile_no(m); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<AppData>>> read_app_data_by_mobile_no(std::string mobileno) {
  auto body = [m = std::move(mobileno)] { return blocking::read_app_data_by_mobile_no(m); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<AppData>>> read_app_data_first() {
  auto body = [] { return blocking::read_app_data_first(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Unit>> delete_app_data() {
  auto body = [] { return blocking::delete_app_data(); };
  co_return co_await on_blocking_pool(std::move(body));
}
// Delete, insert and commit all happen within this one job; the coroutine does not suspend between
// them.
Task<AppResult<PlatformId>> replace_platform_id(std::string platform_id) {
  auto body = [p = std::move(platform_id)] { return blocking::replace_platform_id(p); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<EncryptionKeys>> replace_encryption_key(std::string key) {
  auto body = [k = std::move(key)] { return blocking::replace_encryption_key(k); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::int32_t>> replace_app_data(AppDataData data) {
  auto body = [d = std::move(data)] { return blocking::replace_app_data(d); };
  co_return co_await on_blocking_pool(std::move(body));
}

}  // namespace vx::db_crud
