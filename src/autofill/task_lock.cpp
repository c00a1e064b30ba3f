/*
 * Keeps two separate process-wide locks, each built on first use, so form window builds and
 * credential view launches do not hold each other up.
 */
#include "autofill/task_lock.hpp"

namespace vx::autofill {

TaskLock& form_window_builds() {
  static TaskLock lock;
  return lock;
}

TaskLock& credential_view_launches() {
  static TaskLock lock;
  return lock;
}

}  // namespace vx::autofill
