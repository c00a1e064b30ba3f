/*
 * Wraps blocking db_crud calls as coroutines. Each wrapper keeps its input in its own frame, puts
 * the call in a lambda and awaits on_blocking, which runs it on another thread and brings back the
 * result. The restore function at the end is the exception and runs on the caller's thread.
 */
#include "api_db_processing/login_processing/login_storage.hpp"

#include <utility>

#include "database/lib/sql_statement.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::login::storage {
namespace {

// Runs a blocking statement on the blocking pool. The statement's inputs stay
// in the caller's frame and the lambdas capture only references to locals:
// g++ 12 mishandles lambdas in coroutines that capture coroutine parameters
// or move-only state by value.
template <class R, class Fn>
Task<R> on_blocking(Fn& fn) {
  // An optional lets R go without a default constructor. It lives in this coroutine's frame, which
  // stays in place while suspended, so the pool thread can write through the pointer.
  std::optional<R> result;
  auto* slot = &result;
  auto* call = &fn;
  co_await run_blocking(*get_runtime_handle(), [slot, call] { slot->emplace((*call)()); });
  // The slot is filled by now, because the await resumes only after the lambda has run.
  co_return std::move(*result);
}

}  // namespace

Task<AppResult<std::int32_t>> create_app_data(AppDataData record) {
  AppDataData local = std::move(record);
  // The lambda is a named local because on_blocking takes it by reference; both it and the record
  // must outlive the await.
  auto fn = [&local] { return db_crud::blocking::create_app_data(local); };
  co_return co_await on_blocking<AppResult<std::int32_t>>(fn);
}

Task<AppResult<Unit>> update_app_data_by_mobile_no(AppDataData record) {
  AppDataData local = std::move(record);
  auto fn = [&local] { return db_crud::blocking::update_app_data_by_mobile_no(local); };
  co_return co_await on_blocking<AppResult<Unit>>(fn);
}

Task<AppResult<std::optional<AppData>>> query_app_data_by_mobile_no(std::string mobileno) {
  std::string local = std::move(mobileno);
  auto fn = [&local] { return db_crud::blocking::query_app_data_by_mobile_no(local); };
  co_return co_await on_blocking<AppResult<std::optional<AppData>>>(fn);
}

Task<AppResult<std::optional<AppData>>> read_app_data_first() {
  auto fn = [] { return db_crud::blocking::read_app_data_first(); };
  co_return co_await on_blocking<AppResult<std::optional<AppData>>>(fn);
}

Task<AppResult<std::optional<AppSettings>>> read_app_settings() {
  auto fn = [] { return db_crud::blocking::read_app_settings(); };
  co_return co_await on_blocking<AppResult<std::optional<AppSettings>>>(fn);
}

Task<AppResult<AppSettings>> create_app_settings() {
  auto fn = [] { return db_crud::blocking::create_app_settings(); };
  co_return co_await on_blocking<AppResult<AppSettings>>(fn);
}

AppResult<Unit> restore_default_settings_rows(sqlite3* db) {
  // OR IGNORE leaves an existing row 1 untouched, so running this again does no harm.
  auto auth = db::execute(db, "INSERT OR IGNORE INTO AuthSettings (id) VALUES (1)");
  if (!auth) return err(std::move(auth).error());
  auto settings = db_crud::blocking::create_app_settings();
  // By this point the AuthSettings row has been inserted, and an error here returns without
  // removing it.
  if (!settings) return err(std::move(settings).error());
  return Unit{};
}

}  // namespace vx::login::storage
