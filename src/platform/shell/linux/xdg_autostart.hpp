// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (~/.config when unset).
#pragma once

#include <filesystem>
#include <string>

#include "platform/shell/shell.hpp"

namespace vx::shell {

class XdgAutostart : public Autostart {
 public:
  // `exec_path` is the program to start; empty means this process's own.
  XdgAutostart(std::string identifier, std::string name, std::string exec_path = {});

  bool available() const override { return true; }
  ShellResult<bool> is_enabled() override;
  ShellResult<Unit> enable() override;
  ShellResult<Unit> disable() override;

  std::filesystem::path entry_path() const;

 private:
  std::string identifier_;
  std::string name_;
  std::string exec_path_;
};

// The Exec= value for a program path, quoted by the desktop entry rules.
std::string desktop_exec_quote(const std::string& path);

}  // namespace vx::shell
