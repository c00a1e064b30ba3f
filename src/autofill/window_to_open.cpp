/*
 * Holds one optional action for the whole process in a function-local static, built on first use;
 * readers share the lock and get a copy, a store takes it alone.
 */
#include "autofill/window_to_open.hpp"

#include <mutex>
#include <shared_mutex>

namespace vx::autofill {
namespace {

struct WindowToOpen {
  std::shared_mutex lock;
  std::optional<UtilityButtonMenuItemAction> value;
};

WindowToOpen& slot() {
  static WindowToOpen s;
  return s;
}

}  // namespace

std::optional<UtilityButtonMenuItemAction> window_to_open() {
  std::shared_lock lock(slot().lock);
  return slot().value;
}

void store_window_to_open(std::optional<UtilityButtonMenuItemAction> action) {
  std::unique_lock lock(slot().lock);
  slot().value = action;
}

}  // namespace vx::autofill
