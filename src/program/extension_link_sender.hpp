#pragma once
// The utility side's way to the extension link's clients: the link's sends
// behind the utility side's sender interface.
#include <functional>
#include <memory>

#include "autofill/extension_sender.hpp"
#include "extension_link/server/extension_link.hpp"

namespace vx {

// The sender of the link, or null while the link has no port (before its
// port choice, for good when none was free, or without a link at all).
std::function<std::shared_ptr<autofill::ExtensionSender>()> extension_server_of(
    std::shared_ptr<extension_link::ExtensionLink> link);

}  // namespace vx
