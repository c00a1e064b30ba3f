#pragma once
// The extension link's server as the utility side reaches it: stored once the
// server has bound its port, absent for the whole run when none could be.
#include <memory>

#include "autofill/extension_sender.hpp"

namespace vx::autofill {

void set_extension_server(std::shared_ptr<ExtensionSender> server);
// Null while no server exists.
std::shared_ptr<ExtensionSender> current_extension_server();

}  // namespace vx::autofill
