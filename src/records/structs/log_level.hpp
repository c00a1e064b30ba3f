#pragma once
#include <cstdint>

namespace vx {

// The ordinal is what a LogMessage holds.
enum class LogLevel : std::uint8_t { Info = 0, Error = 1, Warning = 2, Success = 3, Debug = 4, Trace = 5 };

}  // namespace vx
