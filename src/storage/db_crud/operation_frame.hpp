#pragma once
// The frame of every db_crud operation: the "called" record, the borrowed
// connection, the body on that connection; and the task form on top.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "storage/lib/db_log.hpp"
#include "storage/lib/db_pool.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::db_crud {

template <class Body>
auto run_operation(const char* name, Body body, CallSite where = CallSite::current())
    -> std::invoke_result_t<Body, sqlite3*> {
  log_record(std::string("db_crud: ") + name + " called", LogLevel::Info, std::nullopt,
             db::kDbCrudFile, where);
  auto connection = db::get_db_connection();
  if (!connection) return err(std::move(connection).error());
  // The connection goes back to the pool when this frame ends.
  return body(connection->handle());
}

// Runs a blocking operation on the runtime's blocking pool; outside any
// runtime it simply runs here.
template <class Fn>
auto on_blocking_pool(Fn fn) -> Task<std::invoke_result_t<Fn>> {
  using R = std::invoke_result_t<Fn>;
  auto runtime = try_get_runtime_handle();
  if (!runtime) co_return fn();
  // In an optional: the blocking pool hands back default-made values.
  auto work = [body = std::move(fn)]() mutable { return std::optional<R>(body()); };
  auto result = co_await run_blocking(*runtime, std::move(work));
  co_return std::move(*result);
}

}  // namespace vx::db_crud
