#pragma once
// What the utility side needs of the extension link: frames to one client and
// broadcasts in which each recipient gets its own frame. The extension link's
// server implements it; the utility side never sees connections.
#include <functional>
#include <string>

#include "base/runtime/runtime.hpp"

namespace vx::autofill {

class ExtensionSender {
 public:
  virtual ~ExtensionSender() = default;

  // One text frame to the client with that id; true when it went out. The
  // server logs the send, says on the console when no client has the id, and
  // drops a client whose send fails.
  virtual Task<bool> send_msg_client(std::string client_id, std::string text) = 0;

  // Under the registry's write lock for the whole broadcast: every registered
  // client gets frame_for(its own id); clients whose send failed are removed
  // after the last one.
  virtual Task<void> send_msg_all(
      std::function<std::string(const std::string& client_id)> frame_for) = 0;
};

}  // namespace vx::autofill
