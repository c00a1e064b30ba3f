/*
 * Wraps SQLite's C calls so that failures come back as AppError values and statements are
 * finalized by their destructor. A Statement is prepared, bound, then either stepped row by row
 * with the column readers or driven to its end by run. The readers refuse a value of another
 * storage type instead of letting SQLite convert it. A Transaction rolls back on destruction
 * unless commit succeeded. SQLite's error text belongs to the connection, so it is read right
 * after the failing call.
 */
#include "storage/lib/sql_statement.hpp"

#include <limits>

#include "base/text/utf8.hpp"

namespace vx::db {
namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

AppError database_error(sqlite3* db) { return AppError::database(sqlite3_errmsg(db)); }

AppResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return err(database_error(db));
  }
  // SQLite reports success with no statement for text that is empty or holds only comments.
  if (!stmt) return err(AppError::database("empty statement"));
  return Statement(db, stmt);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Finalized before the pointer is overwritten, or the old statement would leak.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

AppError Statement::last_error() const { return database_error(db_); }

// SQLITE_STATIC makes SQLite keep the pointer without copying: the text must stay alive and
// unchanged until the parameter is bound again or the statement is finalized. Parameters count
// from 1, columns from 0.
AppResult<Unit> Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) !=
      SQLITE_OK) {
    return err(last_error());
  }
  return Unit{};
}

AppResult<Unit> Statement::bind(int index, std::int32_t value) {
  if (sqlite3_bind_int(stmt_, index, value) != SQLITE_OK) return err(last_error());
  return Unit{};
}

AppResult<Unit> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return err(last_error());
  return Unit{};
}

AppResult<Unit> Statement::bind(int index, SqlNull) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return err(last_error());
  return Unit{};
}

AppResult<Unit> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return bind(index, SqlNull{});
  return bind(index, std::string_view(*text));
}

AppResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return err(last_error());
}

// Steps past rows without reading them. The count is that of the connection's latest INSERT,
// UPDATE or DELETE, so after a CREATE TABLE it says nothing about that statement.
AppResult<std::int64_t> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return err(std::move(row).error());
    if (!*row) return static_cast<std::int64_t>(sqlite3_changes(db_));
  }
}

// Bound values survive a reset. The return code only repeats a failure that the last step already
// reported.
void Statement::reset() { sqlite3_reset(stmt_); }

AppError Statement::type_error(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return AppError::database(
      std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, index)) +
      " at index: " + std::to_string(index) + ", name: " + (name ? name : ""));
}

// Each column is fetched once as a value and read from there: every
// sqlite3_column_* call pays the statement's checks again, and a full-table
// read makes several per column. The connection is this thread's alone.
AppResult<std::int64_t> Statement::column_i64(int index) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  if (sqlite3_value_type(value) != SQLITE_INTEGER) return err(type_error(index));
  return static_cast<std::int64_t>(sqlite3_value_int64(value));
}

AppResult<std::int32_t> Statement::column_i32(int index) const {
  auto value = column_i64(index);
  if (!value) return err(std::move(value).error());
  // Wider values are refused, not cut: 3000000000 exceeds 2147483647 and gives the error.
  if (*value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return err(AppError::database("Integer " + std::to_string(*value) + " out of range at index " +
                                  std::to_string(index)));
  }
  return static_cast<std::int32_t>(*value);
}

AppResult<bool> Statement::column_bool(int index) const {
  auto value = column_i32(index);
  if (!value) return err(std::move(value).error());
  return *value != 0;
}

AppResult<std::string> Statement::column_text(int index) const {
  auto view = column_text_view(index);
  if (!view) return err(std::move(view).error());
  return std::string(*view);
}

// The view points into SQLite's memory and is valid until the next step, reset or finalize;
// column_text makes a copy that outlasts them.
AppResult<std::string_view> Statement::column_text_view(int index) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  if (sqlite3_value_type(value) != SQLITE_TEXT) return err(type_error(index));
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // The length is read after the text was fetched, so it counts UTF-8 bytes, and embedded zero
  // bytes are kept.
  std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
  if (!is_valid_utf8(view)) {
    return err(AppError::database("Conversion error from type Text at index: " +
                                  std::to_string(index) + ", invalid utf-8 sequence"));
  }
  return view;
}

AppResult<std::optional<std::string>> Statement::column_optional_text(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<std::string>{};
  auto text = column_text(index);
  if (!text) return err(std::move(text).error());
  return std::optional<std::string>(std::move(text).value());
}

AppResult<Transaction> Transaction::begin(sqlite3* db, const char* begin_sql) {
  if (sqlite3_exec(db, begin_sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return err(database_error(db));
  }
  return Transaction(db);
}

Transaction::~Transaction() {
  // SQLite may already have ended the transaction after some failures.
  if (db_ && !sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

AppResult<Unit> Transaction::commit() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return err(database_error(db_));
  }
  // Cleared only on success: a COMMIT that fails, for instance on a busy database, can leave the
  // transaction open for the destructor to roll back.
  db_ = nullptr;
  return Unit{};
}

}  // namespace vx::db
