#pragma once
// The one statement helper: prepare, bind, step and read columns, every
// failure mapped to AppError DatabaseError with SQLite's own text.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors/app_error.hpp"

namespace vx::db {

// Binds SQL NULL.
struct SqlNull {};

class Statement {
 public:
  static AppResult<Statement> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

  // Texts are bound without a copy: they must outlive the next step.
  AppResult<Unit> bind(int index, std::string_view text);
  AppResult<Unit> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  AppResult<Unit> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  AppResult<Unit> bind(int index, std::int32_t value);
  AppResult<Unit> bind(int index, std::int64_t value);
  AppResult<Unit> bind(int index, bool value) { return bind(index, std::int32_t(value ? 1 : 0)); }
  AppResult<Unit> bind(int index, SqlNull);
  // Absent is NULL.
  AppResult<Unit> bind(int index, const std::optional<std::string>& text);

  // Binds ?1, ?2, ... in order; the count must equal the parameter count.
  template <class... Args>
  AppResult<Unit> bind_all(const Args&... args) {
    if (static_cast<int>(sizeof...(Args)) != parameter_count()) {
      return err(
          AppError::database("wrong number of parameters: " + std::to_string(sizeof...(Args)) +
                             " given, " + std::to_string(parameter_count()) + " expected"));
    }
    int index = 0;
    AppResult<Unit> result = Unit{};
    ((result.ok() ? (void)(result = bind(++index, args)) : (void)0), ...);
    return result;
  }

  // True when a row is ready, false when the statement is done.
  AppResult<bool> step();
  // Steps to completion; the number of rows changed.
  AppResult<std::int64_t> run();
  // Ready to run again; bindings stay until bound afresh.
  void reset();

  // Column readers of the current row. Each checks the stored type: a text
  // must be valid UTF-8 text, an integer must fit 32 bits.
  AppResult<std::int32_t> column_i32(int index) const;
  AppResult<std::int64_t> column_i64(int index) const;
  AppResult<bool> column_bool(int index) const;
  AppResult<std::string> column_text(int index) const;
  // The checked text without a copy; valid until the next step.
  AppResult<std::string_view> column_text_view(int index) const;
  AppResult<std::optional<std::string>> column_optional_text(int index) const;

  // The current row's columns, from the first, into the fields by their
  // types (32- or 64-bit integer, flag, text, optional text); the first
  // column that does not fit fails the whole row.
  template <class... Fields>
  AppResult<Unit> read_columns(Fields&... fields) const {
    int index = 0;
    AppResult<Unit> read = Unit{};
    // Stops at the first column that fails; its error is the answer.
    auto next = [&](auto& field) {
      read = read_column(index++, field);
      return static_cast<bool>(read);
    };
    (next(fields) && ...);
    return read;
  }

  sqlite3* db() const { return db_; }

 private:
  template <class T>
  AppResult<Unit> read_column(int index, T& field) const {
    auto stored = [&] {
      if constexpr (std::is_same_v<T, std::int32_t>) {
        return column_i32(index);
      } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return column_i64(index);
      } else if constexpr (std::is_same_v<T, bool>) {
        return column_bool(index);
      } else if constexpr (std::is_same_v<T, std::string>) {
        return column_text(index);
      } else {
        static_assert(std::is_same_v<T, std::optional<std::string>>, "no column reader");
        return column_optional_text(index);
      }
    }();
    return std::move(stored).transform([&](auto value) {
      field = std::move(value);
      return Unit{};
    });
  }

  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  AppError last_error() const;
  AppError type_error(int index) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// SQLite's message for the connection's last failure, as DatabaseError.
AppError database_error(sqlite3* db);

// Runs one statement with its bindings to completion; the rows changed.
template <class... Args>
AppResult<std::int64_t> execute(sqlite3* db, std::string_view sql, const Args&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return err(std::move(stmt).error());
  auto bound = stmt->bind_all(args...);
  if (!bound) return err(std::move(bound).error());
  return stmt->run();
}

// The first row mapped by read(stmt) -> AppResult<T>, or none.
template <class T, class Read, class... Args>
AppResult<std::optional<T>> query_first(sqlite3* db, std::string_view sql, Read read,
                                        const Args&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return err(std::move(stmt).error());
  auto bound = stmt->bind_all(args...);
  if (!bound) return err(std::move(bound).error());
  auto has_row = stmt->step();
  if (!has_row) return err(std::move(has_row).error());
  if (!*has_row) return std::optional<T>{};
  AppResult<T> row = read(*stmt);
  if (!row) return err(std::move(row).error());
  return std::optional<T>(std::move(row).value());
}

// Every row mapped by read; the first failure drops the rows read before it.
template <class T, class Read, class... Args>
AppResult<std::vector<T>> query_all(sqlite3* db, std::string_view sql, Read read,
                                    const Args&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return err(std::move(stmt).error());
  auto bound = stmt->bind_all(args...);
  if (!bound) return err(std::move(bound).error());
  std::vector<T> rows;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return err(std::move(has_row).error());
    if (!*has_row) return rows;
    AppResult<T> row = read(*stmt);
    if (!row) return err(std::move(row).error());
    rows.push_back(std::move(row).value());
  }
}

// A transaction on one connection: rolled back when it ends without commit().
class Transaction {
 public:
  // "BEGIN DEFERRED" or "BEGIN IMMEDIATE".
  static AppResult<Transaction> begin(sqlite3* db, const char* begin_sql = "BEGIN DEFERRED");
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  AppResult<Unit> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace vx::db
