#pragma once
// Runs one blocking statement-layer operation from a request task: on the
// runtime's blocking pool when there is a runtime, else right here.
#include <utility>

#include "storage/db_crud/operation_frame.hpp"

namespace vx::frontend {

// Not a coroutine: the statement moves straight into the pool call's frame.
template <class Fn>
auto db_call(Fn fn) {
  return db_crud::on_blocking_pool(std::move(fn));
}

}  // namespace vx::frontend
