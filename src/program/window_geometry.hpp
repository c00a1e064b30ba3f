#pragma once
// Sizes and positions of the program's own windows, and the main window's
// resize throttle. Pure computations, so the window code stays thin.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vx {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

inline constexpr LogicalSize kMainWindowMinSize{1303, 855};
inline constexpr LogicalSize kMainWindowLargeSize{1380, 900};

// The main window's inner size from the primary monitor's physical width and
// scale factor; no monitor (or an unusable scale) gives the small size.
LogicalSize main_window_size(std::optional<std::uint32_t> physical_width, double scale_factor);

// Three quarters across the free width of the monitor, 50 px above its bottom.
PhysicalPoint utility_button_position(std::int32_t monitor_left, std::int32_t monitor_top,
                                      std::uint32_t monitor_width, std::uint32_t monitor_height,
                                      std::uint32_t window_width, std::uint32_t window_height);

// "[resize] physical=WxH logical=wxh", the logical figures rounded.
std::string resize_line(std::uint32_t physical_width, std::uint32_t physical_height,
                        double scale_factor);

// Accepts a resize only when 100 ms have passed since the last accepted one.
class ResizeThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit ResizeThrottle(Clock::time_point created = Clock::now()) : last_(created) {}
  bool accept(Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  Clock::time_point last_;
};

}  // namespace vx
