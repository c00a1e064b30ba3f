#pragma once
// Lines the logger prints on standard output, in colour when it is a terminal.
// The logger never logs its own failures through itself; it prints them here.
#include <cstdio>
#include <optional>
#include <string_view>

#include "logger/log_level_names.hpp"

namespace vx::logger {

struct ConsoleStyle {
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  bool bright_cyan = false;
};

inline constexpr ConsoleStyle kRed{Rgb{255, 0, 0}, std::nullopt, false};
inline constexpr ConsoleStyle kRedOnBrightWhite{Rgb{255, 0, 0}, Rgb{255, 255, 255}, false};
inline constexpr ConsoleStyle kPaleGreen{Rgb{214, 253, 150}, std::nullopt, false};
inline constexpr ConsoleStyle kBrightCyan{std::nullopt, std::nullopt, true};
inline constexpr ConsoleStyle kPlain{};

// Prints one line (a line feed is added) and flushes standard output.
void print_line(std::string_view text, const ConsoleStyle& style);
// Appends one line to the caller's buffer without flushing, for the writer's
// batches; print_buffered writes such a buffer at once.
void append_line(std::string& out, std::string_view text, const ConsoleStyle& style);
void print_buffered(std::string_view lines);

}  // namespace vx::logger
