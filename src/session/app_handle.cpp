#include "session/app_handle.hpp"

#include <mutex>

namespace vx {
namespace {

// Standard mutexes are never left poisoned by a failed holder, so the lock
// error of the handle cannot arise here; the result shape keeps callers ready.
std::mutex& handle_mutex() {
  static std::mutex m;
  return m;
}
std::optional<AppHandle>& handle_slot() {
  static std::optional<AppHandle> h;
  return h;
}

}  // namespace

AppResult<Unit> set_app_handle(AppHandle handle) {
  std::lock_guard lock(handle_mutex());
  handle_slot() = std::move(handle);
  return Unit{};
}

AppResult<std::optional<AppHandle>> get_app_handle() {
  std::lock_guard lock(handle_mutex());
  auto h = handle_slot();
  if (h && !*h) return std::optional<AppHandle>{};
  return h;
}

void reset_app_handle_for_tests() {
  std::lock_guard lock(handle_mutex());
  handle_slot().reset();
}

}  // namespace vx
