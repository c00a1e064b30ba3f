/*
 * Switches start at login on and off by writing or removing one .desktop file in the user's
 * autostart directory. The file is the whole state: is_enabled reads it anew, counting a missing
 * file or one with a disabling line as off, so changes made by other programs are seen. enable
 * replaces the file as a whole, which undoes such a line.
 */
#include "platform/shell/linux/xdg_autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/text/atomic_file.hpp"

namespace vx::shell {

namespace fs = std::filesystem;

namespace {

fs::path config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules call for an absolute path; a relative one is ignored.
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".config";
}

std::string self_exe() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

XdgAutostart::XdgAutostart(std::string identifier, std::string name, std::string exec_path)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      exec_path_(std::move(exec_path)) {}

fs::path XdgAutostart::entry_path() const {
  return config_home() / "autostart" / (identifier_ + ".desktop");
}

std::string desktop_exec_quote(const std::string& path) {
  // Inside a quoted Exec argument, " ` $ \ are escaped with a backslash; the
  // string escape of the key file then doubles every backslash.
  std::string arg = "\"";
  // The path /opt/a$b first becomes "/opt/a\$b" and then, with the backslash doubled,
  // "/opt/a\\$b". A percent sign is doubled to keep it from being read as a field code.
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
  }
  arg += '"';
  std::string out;
  for (char c : arg) {
    if (c == '\\') out += '\\';
    if (c == '%') {  // field codes
      out += "%%";
      continue;
    }
    out += c;
  }
  return out;
}

ShellResult<bool> XdgAutostart::is_enabled() {
  std::error_code ec;
  fs::path p = entry_path();
  if (!fs::exists(p, ec)) return false;
  std::ifstream in(p);
  if (!in) return shell_err("cannot read " + p.string());
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

ShellResult<Unit> XdgAutostart::enable() {
  std::string exec = exec_path_.empty() ? self_exe() : exec_path_;
  if (exec.empty()) return shell_err("cannot find this program's path");
  // A line break would end the value and start a new key in the entry.
  for (char c : exec + name_) {
    if (c == '\n' || c == '\r') return shell_err("program path or name holds a line break");
  }
  fs::path p = entry_path();
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) return shell_err("cannot create " + p.parent_path().string() + ": " + ec.message());

  std::ostringstream text;
  text << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" << name_ << "\nComment=" << name_
       << "\nExec=" << desktop_exec_quote(exec)
       << "\nStartupNotify=false\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  std::string body = text.str();

  auto written = write_file_atomically(p, body, 0644);
  if (!written) return shell_err(written.error());
  return Unit{};
}

ShellResult<Unit> XdgAutostart::disable() {
  std::error_code ec;
  fs::path p = entry_path();
  // Removing a file that is not there is no error, so disable can be repeated.
  fs::remove(p, ec);
  if (ec) return shell_err("cannot remove " + p.string() + ": " + ec.message());
  return Unit{};
}

}  // namespace vx::shell
