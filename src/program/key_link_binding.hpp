#pragma once
// The program's fingerprint key link: its events reach the pages through
// the shell, its notification is the desktop's, its central is BlueZ on the
// system bus, and the fingerprint's part of a login goes through the login's
// environment.
#include <memory>

#include "base/runtime/runtime.hpp"
#include "flows/login/login_env.hpp"
#include "key_link/key_link.hpp"

namespace vx {

std::shared_ptr<bluetooth::KeyLink> make_program_key_link(std::shared_ptr<Runtime> runtime,
                                                          login::LoginEnv login);

}  // namespace vx
