/*
 * Maps a log level to its written name and its console colour.
 */
#include "logger/log_level_names.hpp"

#include "records/structs/log_message.hpp"

namespace vx::logger {

std::string_view level_written_name(LogLevel level) { return log_level_written_name(level); }

Rgb level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return {57, 255, 20};
    case LogLevel::Error:
      return {255, 0, 0};
    case LogLevel::Warning:
      return {255, 165, 0};
    case LogLevel::Success:
      return {0, 128, 0};
    case LogLevel::Debug:
      return {128, 128, 128};
    case LogLevel::Trace:
      return {128, 128, 128};
  }
  // Reached by a value that none of the cases names; it gets Info's colour.
  return {57, 255, 20};
}

}  // namespace vx::logger
