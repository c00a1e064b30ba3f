// Monitors in physical pixels of the virtual screen.
#include <algorithm>
#include <cmath>

#include "platform/shell/linux/monitor_info.hpp"
#include "platform/shell/linux/window_handle.hpp"

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell::linux_shell {

namespace {

// Some displays name no primary monitor; the first one then stands in. The result is still null
// when the display has no monitors.
GdkMonitor* primary_or_first(GdkDisplay* d) {
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m != nullptr ? m : gdk_display_get_monitor(d, 0);
}

}  // namespace

// GDK measures in logical pixels, so each coordinate and length is multiplied by the monitor's own
// scale. At scale 2, a monitor at x 1920 with width 1280 is reported at x 3840 with width 2560.
// The pointer must not be null.
Monitor monitor_of(GdkMonitor* m) {
  Monitor out;
  int scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  const char* model = gdk_monitor_get_model(m);
  out.name = model != nullptr ? model : "";
  out.position = {geo.x * scale, geo.y * scale};
  out.size = {static_cast<std::uint32_t>(geo.width * scale),
              static_cast<std::uint32_t>(geo.height * scale)};
  out.work_area_position = {work.x * scale, work.y * scale};
  out.work_area_size = {static_cast<std::uint32_t>(work.width * scale),
                        static_cast<std::uint32_t>(work.height * scale)};
  out.scale_factor = scale;
  return out;
}

std::optional<Monitor> monitor_at_point(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  if (d == nullptr) return std::nullopt;
  // GDK gives the nearest monitor for a point on none.
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  // Covers a null answer from GDK, so the result is empty only without a display or without
  // monitors.
  if (m == nullptr) m = primary_or_first(d);
  if (m == nullptr) return std::nullopt;
  return monitor_of(m);
}

std::optional<Monitor> opening_monitor(std::optional<LogicalPosition> position) {
  GdkDisplay* d = gdk_display_get_default();
  if (d == nullptr) return std::nullopt;
  if (position) {
    // Far enough off every monitor to pick the nearest, never past an int.
    auto coordinate = [](double v) {
      // The clamp comes before rounding and the cast, because a double beyond int's range has no
      // defined conversion: 5e12 becomes 1000000000, which fits.
      return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
    };
    return monitor_at_point(coordinate(position->x), coordinate(position->y));
  }
  // Reached only when no position was asked for.
  GdkMonitor* m = primary_or_first(d);
  if (m == nullptr) return std::nullopt;
  return monitor_of(m);
}

std::optional<Monitor> monitor_of_window(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  // A widget has no GdkWindow until it is realized, so the choice falls back to the monitor a
  // window without a position would open on.
  if (gw == nullptr) return opening_monitor(std::nullopt);
  GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(window), gw);
  if (m == nullptr) return opening_monitor(std::nullopt);
  return monitor_of(m);
}

// Unlike monitor_of_window(), this does not substitute the primary monitor: a window that is not
// realized, or that GDK places on no monitor, gives a successful but empty result. Errors are left
// to the window lookup.
ShellResult<std::optional<Monitor>> LinuxWindow::current_monitor() {
  using R = std::optional<Monitor>;
  return on<R>([](WinState& s) -> ShellResult<R> {
    GdkWindow* gw = gtk_widget_get_window(s.window);
    if (gw == nullptr) return R{};
    GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(s.window), gw);
    if (m == nullptr) return R{};
    return R{monitor_of(m)};
  });
}

ShellResult<std::optional<Monitor>> LinuxApp::primary_monitor() {
  using R = ShellResult<std::optional<Monitor>>;
  return main_.call<R>(
      [&]() -> R {
        GdkDisplay* d = gdk_display_get_default();
        if (d == nullptr) return shell_err("no display");
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        // Having no primary monitor is a valid answer, not an error, and the first monitor is not
        // offered in its place as primary_or_first() would do.
        if (m == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>{monitor_of(m)};
      },
      vx::err(kNotRunning));
}

ShellResult<std::vector<Monitor>> LinuxApp::available_monitors() {
  using R = ShellResult<std::vector<Monitor>>;
  return main_.call<R>(
      [&]() -> R {
        GdkDisplay* d = gdk_display_get_default();
        if (d == nullptr) return shell_err("no display");
        std::vector<Monitor> out;
        int n = gdk_display_get_n_monitors(d);
        for (int i = 0; i < n; ++i) {
          // A null entry is skipped, so the list can be shorter than n; a display without monitors
          // gives an empty list and no error.
          if (GdkMonitor* m = gdk_display_get_monitor(d, i)) out.push_back(monitor_of(m));
        }
        return out;
      },
      vx::err(kNotRunning));
}

ShellResult<PhysicalPosition> LinuxApp::cursor_position() {
  using R = ShellResult<PhysicalPosition>;
  return main_.call<R>(
      [&]() -> R {
        GdkDisplay* d = gdk_display_get_default();
        // Each step passes a null on, so a missing display, seat or pointer ends in the same error
        // below.
        GdkSeat* seat = d != nullptr ? gdk_display_get_default_seat(d) : nullptr;
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return shell_err("no pointer device");
        GdkScreen* screen = nullptr;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, &screen, &x, &y);
        GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
        // The position is scaled by the monitor under the pointer, which keeps it in the same
        // coordinates as monitor_of(): (100, 50) at scale 2 becomes (200, 100).
        int scale = m != nullptr ? gdk_monitor_get_scale_factor(m) : 1;
        return PhysicalPosition{x * scale, y * scale};
      },
      vx::err(kNotRunning));
}

}  // namespace vx::shell::linux_shell
