// OS information, system memory (/proc/meminfo) and running programs.
#pragma once

#include <string_view>

#include "platform/shell/shell.hpp"

namespace vx::shell {

class LinuxSystem : public System {
 public:
  OsInfo os_info() override;
  ShellResult<MemoryInfo> memory() override;
  ShellResult<CommandOutput> run_command(std::string program,
                                         std::vector<std::string> args) override;
};

// Reads the text of /proc/meminfo: MemTotal and MemAvailable (kB) in bytes.
ShellResult<MemoryInfo> parse_meminfo(std::string_view text);

}  // namespace vx::shell
