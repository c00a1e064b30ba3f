#pragma once
// What each level looks like in the logs: its written name and console colour.
#include <cstdint>
#include <string_view>

#include "records/structs/log_level.hpp"

namespace vx::logger {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// "info", "error", "warning", "success", "debug", "trace".
std::string_view level_written_name(LogLevel level);
Rgb level_colour(LogLevel level);

}  // namespace vx::logger
