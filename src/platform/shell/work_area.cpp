/*
 * Fits window sizes and positions to a monitor's work area. fit_config_to_monitor caps the size
 * first, then places a window of that capped size, converting logical units to physical pixels by
 * the monitor's scale and back. Both steps take their rectangle from work_area_of and leave their
 * input unchanged when it is empty. Nothing is kept between calls.
 */
#include "platform/shell/work_area.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx::shell {

namespace {

// A scale of zero or less counts as 1, so the divisions by it stay defined.
double scale_of(const Monitor& m) { return m.scale_factor > 0 ? m.scale_factor : 1.0; }

bool empty(const PhysicalRect& r) { return r.size.width == 0 || r.size.height == 0; }

// Distance from a point to a rectangle along one axis: 0 inside.
std::int64_t gap(std::int64_t v, std::int64_t start, std::int64_t length) {
  if (v < start) return start - v;
  // The last pixel inside is start + length - 1, hence the + 1: with start 0 and length 1920, v =
  // 1920 is 1 away.
  if (v >= start + length) return v - (start + length) + 1;
  return 0;
}

std::int64_t clamp_start(std::int64_t start, std::int64_t length, std::int64_t area_start,
                         std::int64_t area_length) {
  // A window longer than the area keeps its start at the area's start.
  return std::max(area_start, std::min(start, area_start + area_length - length));
}

// Edges are summed in 64 bits because a 32-bit start plus an unsigned 32-bit length can exceed
// either type; the result is clamped before narrowing.
std::int32_t to_int32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t round_to_int32(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::lround(std::clamp(v, lo, hi)));
}

std::uint32_t round_to_length(double v) {
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, hi)));
}

}  // namespace

PhysicalRect work_area_of(const Monitor& m) {
  if (m.work_area_size.width > 0 && m.work_area_size.height > 0) {
    return {m.work_area_position, m.work_area_size};
  }
  return {m.position, m.size};
}

std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point) {
  const Monitor* best = nullptr;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (const auto& m : monitors) {
    const std::int64_t dx = gap(point.x, m.position.x, m.size.width);
    const std::int64_t dy = gap(point.y, m.position.y, m.size.height);
    const std::int64_t d = dx * dx + dy * dy;
    // Strictly less: on a tie, such as mirrored monitors, the earlier one in the list wins.
    if (d < best_distance) {
      best = &m;
      best_distance = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

LogicalSize fit_to_work_area(LogicalSize size, const Monitor& m) {
  const PhysicalRect area = work_area_of(m);
  if (empty(area)) return size;
  const double s = scale_of(m);
  // Whole logical pixels: a window a fraction wider than the area would
  // still stick out by one physical pixel.
  const double width = std::floor(area.size.width / s);
  // At scale 1.5 an area 1366 pixels long gives 910, which is 1365 pixels; 911 would need 1366.5.
  const double height = std::floor(area.size.height / s);
  return {std::min(size.width, width), std::min(size.height, height)};
}

PhysicalPosition move_into_work_area(PhysicalPosition position, PhysicalSize outer,
                                     const Monitor& m) {
  const PhysicalRect area = work_area_of(m);
  if (empty(area)) return position;
  return {to_int32(clamp_start(position.x, outer.width, area.position.x, area.size.width)),
          to_int32(clamp_start(position.y, outer.height, area.position.y, area.size.height))};
}

void fit_config_to_monitor(WindowConfig& c, const Monitor& m) {
  const LogicalSize size = fit_to_work_area({c.width, c.height}, m);
  c.width = size.width;
  c.height = size.height;
  if (c.min_width || c.min_height) {
    // The 0 only fills in for an unset minimum; just the minimums that were given are written
    // back.
    const LogicalSize least =
        fit_to_work_area({c.min_width.value_or(0), c.min_height.value_or(0)}, m);
    if (c.min_width) c.min_width = least.width;
    if (c.min_height) c.min_height = least.height;
  }
  // With only one coordinate given, the position is left as it is. Example at scale 2, area 0 to
  // 1920: x 900 and width 800 become 1800 and 1600, the start moves to 320, and x ends as 160.
  if (c.x && c.y) {
    const double s = scale_of(m);
    const PhysicalPosition at = move_into_work_area(
        {round_to_int32(*c.x * s), round_to_int32(*c.y * s)},
        {round_to_length(c.width * s), round_to_length(c.height * s)}, m);
    c.x = at.x / s;
    c.y = at.y / s;
  }
}

}  // namespace vx::shell
