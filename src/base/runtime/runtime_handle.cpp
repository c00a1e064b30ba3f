/*
 * Keeps one shared runtime handle and its read-write lock in function-local statics, so both exist
 * by the first call whatever the start-up order of other globals.
 */
#include "base/runtime/runtime_handle.hpp"

#include <cstdio>
#include <cstdlib>
#include <shared_mutex>

namespace vx {
namespace {

std::shared_mutex& handle_lock() {
  static std::shared_mutex m;
  return m;
}
RuntimeHandle& handle_slot() {
  static RuntimeHandle h;
  return h;
}

}  // namespace

void set_runtime_handle(RuntimeHandle handle) {
  std::unique_lock lock(handle_lock());
  handle_slot() = std::move(handle);
}

RuntimeHandle try_get_runtime_handle() {
  std::shared_lock lock(handle_lock());
  // The returned copy shares ownership, so a later reset does not destroy the runtime under its
  // holder.
  return handle_slot();
}

RuntimeHandle get_runtime_handle() {
  auto h = try_get_runtime_handle();
  if (!h) {
    std::fputs("get_runtime_handle Error runtime handle is not initialised\n", stderr);
    std::exit(1);
  }
  return h;
}

void reset_runtime_handle_for_tests() { set_runtime_handle(nullptr); }

}  // namespace vx
