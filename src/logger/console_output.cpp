/*
 * Builds console lines in a string and writes them to standard output, adding colour codes only
 * for a terminal; print_line does both steps, while a batch calls append_line repeatedly and
 * print_buffered once.
 */
#include "logger/console_output.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <string>

#include "logger/log_capture.hpp"

namespace vx::logger {
namespace {

bool stdout_is_terminal() {
  static const bool tty = ::isatty(STDOUT_FILENO) == 1;
  return tty;
}

}  // namespace

void append_line(std::string& out, std::string_view text, const ConsoleStyle& style) {
  // Captured before any escape codes are added, so tests see the bare text, and see it even if the
  // buffer is never printed.
  testing::capture_console(text, style);
  const bool colour =
      stdout_is_terminal() && (style.foreground || style.background || style.bright_cyan);
  if (colour) {
    if (style.foreground) {
      out += fmt::format("\x1b[38;2;{};{};{}m", style.foreground->r, style.foreground->g,
                         style.foreground->b);
    }
    if (style.background) {
      out += fmt::format("\x1b[48;2;{};{};{}m", style.background->r, style.background->g,
                         style.background->b);
    }
    if (style.bright_cyan) out += "\x1b[96m";
  }
  out.append(text);
  // The reset precedes the line feed, so the colour does not run into the next line.
  if (colour) out += "\x1b[0m";
  out += '\n';
}

void print_buffered(std::string_view lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
}

void print_line(std::string_view text, const ConsoleStyle& style) {
  std::string out;
  append_line(out, text, style);
  print_buffered(out);
}

}  // namespace vx::logger
