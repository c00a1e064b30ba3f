#pragma once
// The default icon of every window of the program, from PNG bytes.
#include <string>
#include <vector>

#include "base/errors/result.hpp"

namespace vx::shell::linux_shell {

// Main thread, after GTK is initialised. Fails when no PNG can be read.
vx::Result<vx::Unit, std::string> set_default_window_icons(
    const std::vector<std::vector<unsigned char>>& pngs);

}  // namespace vx::shell::linux_shell
