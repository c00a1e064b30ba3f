#pragma once
// The composition root's bindings: every environment the program's modules
// get, bound to the program's own services in one file (wiring.cpp).
#include <memory>

#include "commands/command_services.hpp"
#include "commands/page_requests/logout.hpp"
#include "flows/login/login_env.hpp"
#include "extension_link/server/extension_link.hpp"
#include "key_link/key_link.hpp"
#include "program/startup_env.hpp"

namespace vx {

struct ProgramEnv {
  // The start-up sequence (run, setup_app, init_setup).
  StartupEnv startup;
  // The page commands, and through them the login, credential, directory and
  // key registration flows.
  commands::CommandServices commands;
  // The browser extension's link (none without a runtime).
  std::shared_ptr<extension_link::ExtensionLink> extension_link;
};

// The program's environments. Shared: the entries that start a logout read
// the commands' logout entry of this same environment at each call.
std::shared_ptr<ProgramEnv> wire_program();

// The database-side logout's environment: the pages through the shell's
// events, and the state the login (with login_env), typing and key link own.
LogoutContext logout_context(login::LoginEnv login_env,
                             std::shared_ptr<bluetooth::KeyLink> key_link = nullptr);


}  // namespace vx
