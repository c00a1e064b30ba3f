#pragma once
// The utility side's way to the extension link's clients: the server's sends
// behind the utility side's sender interface.
#include <memory>

#include "autofill/extension_sender.hpp"
#include "extension_link/server/websocket_server.hpp"

namespace vx {

std::shared_ptr<autofill::ExtensionSender> extension_link_sender(
    extension_link::ServerHandle server);

}  // namespace vx
