/*
 * Computes the main window's starting size, the utility button's position and the text of a resize
 * line, and limits how often resizes are accepted. Only the throttle keeps state, behind its
 * mutex.
 */
#include "program/window_geometry.hpp"

#include <cmath>

namespace vx {

LogicalSize main_window_size(std::optional<std::uint32_t> physical_width, double scale_factor) {
  // Written as a negated comparison so that a NaN scale is caught along with zero and negative
  // ones.
  if (!physical_width || !(scale_factor > 0)) return kMainWindowMinSize;
  // A 3840-wide monitor at scale 2 gives 1920, still the small size; at scale 1.5 it gives 2560
  // and the large one.
  double logical_width = static_cast<double>(*physical_width) / scale_factor;
  return logical_width <= 1920.0 ? kMainWindowMinSize : kMainWindowLargeSize;
}

PhysicalPoint utility_button_position(std::int32_t monitor_left, std::int32_t monitor_top,
                                      std::uint32_t monitor_width, std::uint32_t monitor_height,
                                      std::uint32_t window_width, std::uint32_t window_height) {
  // Signed arithmetic: a window wider than the monitor lands left of its edge.
  std::int64_t free_width = static_cast<std::int64_t>(monitor_width) - window_width;
  // A 200-wide window on a 1920-wide monitor at left 0 has 1720 free, so x is 1290.
  std::int64_t x = monitor_left + (3 * free_width) / 4;  // truncates toward zero
  std::int64_t y = static_cast<std::int64_t>(monitor_top) + monitor_height - window_height - 50;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

std::string resize_line(std::uint32_t physical_width, std::uint32_t physical_height,
                        double scale_factor) {
  auto logical = [&](std::uint32_t v) {
    return static_cast<long long>(std::llround(static_cast<double>(v) / scale_factor));
  };
  return "[resize] physical=" + std::to_string(physical_width) + "x" +
         std::to_string(physical_height) + " logical=" + std::to_string(logical(physical_width)) +
         "x" + std::to_string(logical(physical_height));
}

bool ResizeThrottle::accept(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A refused resize leaves last_ alone, so a steady stream still gets one through per interval.
  if (now - last_ < kInterval) return false;
  last_ = now;
  return true;
}

}  // namespace vx
