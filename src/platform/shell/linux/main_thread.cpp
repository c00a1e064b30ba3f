/*
 * Queues a heap copy of the callable on GLib's default main context; the destroy notify frees it
 * once the source is removed.
 */
#include "platform/shell/linux/main_thread.hpp"

#include <glib.h>

namespace vx::shell::linux_shell {

void MainThread::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vx::shell::linux_shell
