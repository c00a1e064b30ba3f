#pragma once
// The program's fingerprint key link: its events reach the pages through
// the shell, its notification is the desktop's, its central is BlueZ on the
// system bus; the device commands and the start-up are given it.
#include <memory>

#include "base/runtime/runtime.hpp"
#include "key_link/key_link.hpp"

namespace vx {

std::shared_ptr<bluetooth::KeyLink> make_program_key_link(std::shared_ptr<Runtime> runtime);

// The device commands call `link`, and the start-up's BLE step starts it.
void bind_key_link(std::shared_ptr<bluetooth::KeyLink> link);

}  // namespace vx
