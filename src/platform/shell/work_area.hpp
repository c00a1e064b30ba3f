// Keeping windows on the screen: a window lies within the work area of its
// monitor (the monitor less the desktop's panels and docks). Both shells fit
// a window's size and position with these, so they agree to the pixel.
#pragma once

#include <optional>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell {

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

// The monitor's work area; the whole monitor when the desktop reports none.
// An empty rectangle for a monitor that reports no size: nothing to fit to.
PhysicalRect work_area_of(const Monitor& m);

// The monitor of a point: the one that holds it, else the nearest one; none
// for an empty list.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point);

// A logical size no larger than the work area at the monitor's scale.
LogicalSize fit_to_work_area(LogicalSize size, const Monitor& m);

// An outer position moved as little as it takes for a window of that outer
// size to lie wholly inside the work area; a window larger than the area
// keeps its top-left corner in it.
PhysicalPosition move_into_work_area(PhysicalPosition position, PhysicalSize outer,
                                     const Monitor& m);

// A window's configuration made to fit the monitor it opens on: its size and
// minimum size capped to the work area (a minimum gives way on a smaller
// screen), a given position moved so that the window lies wholly inside.
void fit_config_to_monitor(WindowConfig& config, const Monitor& m);

}  // namespace vx::shell
