// GDK's monitors as the shell reports them, and the monitor a window is on.
// Main thread only.
#pragma once
#include <gtk/gtk.h>

#include <optional>

#include "platform/shell/shell.hpp"

namespace vx::shell::linux_shell {

// In physical pixels of the virtual screen.
Monitor monitor_of(GdkMonitor* m);

// The monitor a new window opens on: the one of its position (logical; the
// nearest when the position is on none), else the primary one.
std::optional<Monitor> opening_monitor(std::optional<LogicalPosition> position);

// The monitor of a logical point: the one that holds it, else the nearest.
std::optional<Monitor> monitor_at_point(int x, int y);

// The monitor the window is on; the primary one before it has a place.
std::optional<Monitor> monitor_of_window(GtkWidget* window);

}  // namespace vx::shell::linux_shell
