#pragma once
// The one way out of the program, whatever asked for it (a quit signal, the
// tray's "Quit", the end of the desktop session): once the shell's loop has
// returned, every record handed to the log writer reaches the console and the
// run's CSV file, the buffered page records reach the log database, and both
// database pools are closed. Each wait is bounded, so a stuck task never
// holds the quit; the program entry then stops the runtime.
#include <chrono>

namespace vx {

void finish_run(std::chrono::milliseconds max_wait = std::chrono::seconds(2));

}  // namespace vx
