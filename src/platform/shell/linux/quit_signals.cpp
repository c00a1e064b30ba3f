/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of one stored callback on the GLib main loop.
 * Installing first removes the earlier sources, then stores the callback and one source id per
 * signal. A single state object that is never freed holds both, guarded by its mutex.
 */
#include "platform/shell/linux/quit_signals.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace vx::shell::linux_shell {
namespace {

struct QuitSignals {
  std::mutex mutex;
  std::function<void(const char*)> quit;
  std::vector<guint> sources;
};

QuitSignals& state() {
  static auto* s = new QuitSignals;  // a signal may arrive while the process ends
  return *s;
}

const char* name_of(int signum) {
  switch (signum) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

gboolean on_signal(gpointer data) {
  const int signum = GPOINTER_TO_INT(data);
  std::function<void(const char*)> quit;
  {
    // Copied out so that the quit runs without the lock: it may call remove_quit_signals, which
    // takes the same non-recursive mutex.
    std::lock_guard lock(state().mutex);
    quit = state().quit;
  }
  if (quit) quit(name_of(signum));
  // Kept: a second signal while the quit runs asks for the same quit.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void install_quit_signals(std::function<void(const char* signal_name)> quit) {
  // Must come before the lock, since it takes the same mutex; it also keeps a repeated install
  // from leaving two sources per signal.
  remove_quit_signals();
  std::lock_guard lock(state().mutex);
  state().quit = std::move(quit);
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
    state().sources.push_back(g_unix_signal_add(signum, &on_signal, GINT_TO_POINTER(signum)));
  }
}

void remove_quit_signals() {
  std::lock_guard lock(state().mutex);
  for (guint id : state().sources) g_source_remove(id);
  state().sources.clear();
  state().quit = nullptr;
}

}  // namespace vx::shell::linux_shell
