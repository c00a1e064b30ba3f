/*
 * Describes the machine and runs other programs to completion, using uname, GLib and
 * /proc/meminfo. memory() only reads the file and hands its text to parse_meminfo(), which touches
 * no system state. Failures come back as ShellResult errors, except in os_info(), where a failed
 * uname leaves its three fields as constructed.
 */
#include "platform/shell/linux/linux_system.hpp"

#include <glib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <fstream>
#include <iterator>
#include <optional>

namespace vx::shell {

OsInfo LinuxSystem::os_info() {
  OsInfo info;
  info.os_type = "linux";
  info.family = "unix";
  struct utsname u {};
  if (::uname(&u) == 0) {
    info.version = u.release;
    info.arch = u.machine;
    info.hostname = u.nodename;
  }
  const char* names = g_get_language_names()[0];
  info.locale = names != nullptr ? names : "C";
  return info;
}

ShellResult<MemoryInfo> parse_meminfo(std::string_view text) {
  // Finds the line whose key is followed directly by a colon, so a longer name with the same
  // beginning does not match. Reading stops at the first non-digit: "MemTotal:   16 kB" gives 16,
  // returned as 16384 bytes.
  auto field = [&](std::string_view key) -> std::optional<std::uint64_t> {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
          line[key.size()] != ':') {
        continue;
      }
      std::string_view rest = line.substr(key.size() + 1);
      std::size_t digits = rest.find_first_not_of(' ');
      if (digits == std::string_view::npos) return std::nullopt;
      rest = rest.substr(digits);
      std::uint64_t kb = 0;
      auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
      if (ec != std::errc() || ptr == rest.data()) return std::nullopt;
      // Tested before multiplying, since an unsigned product would wrap silently.
      if (kb > UINT64_MAX / 1024) return std::nullopt;
      return kb * 1024;
    }
    return std::nullopt;
  };
  auto total = field("MemTotal");
  auto available = field("MemAvailable");
  if (!total || !available) return shell_err("cannot read MemTotal and MemAvailable");
  return MemoryInfo{*total, *available};
}

ShellResult<MemoryInfo> LinuxSystem::memory() {
  std::ifstream in("/proc/meminfo");
  if (!in) return shell_err("cannot open /proc/meminfo");
  // Read to the end of the stream, because files under /proc report a size of zero.
  std::string text(std::istreambuf_iterator<char>(in), {});
  return parse_meminfo(text);
}

ShellResult<CommandOutput> LinuxSystem::run_command(std::string program,
                                                    std::vector<std::string> args) {
  // The pointers refer into program and args, which must stay unchanged until the spawn returns.
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  gboolean ok = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             &out, &err, &status, &error);
  if (!ok) {
    std::string msg = error != nullptr ? error->message : "cannot run " + program;
    g_clear_error(&error);
    return shell_err(msg);
  }
  CommandOutput result;
  result.stdout_text = out != nullptr ? out : "";
  result.stderr_text = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  // A child ended by a signal has no exit code and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace vx::shell
