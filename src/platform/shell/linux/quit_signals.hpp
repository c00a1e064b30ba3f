#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the way the tray's "Quit" does.
// They are taken through the main loop (g_unix_signal_add), so the quit runs
// as ordinary main-thread work and never inside a signal handler.
#include <functional>

namespace vx::shell::linux_shell {

// `quit` runs on the main thread with the signal's name; the sources stay
// until remove_quit_signals.
void install_quit_signals(std::function<void(const char* signal_name)> quit);
void remove_quit_signals();

}  // namespace vx::shell::linux_shell
