#pragma once
// What the extension link calls in the layers above it: the URL detection
// hand-off (autofill), the page events and the login state. The program binds
// them at start-up; tests install recorders. Until the hand-off is bound, a
// stand-in logs that it is not available and returns.
#include <functional>
#include <string>

#include "base/runtime/runtime.hpp"

namespace vx::extension_link {

struct LinkHooks {
  // handle_url_detect(weburl, tabid, clientid); awaited, never fails.
  std::function<Task<void>(std::string, std::string, std::string)> handle_url_detect;
  // send_to_frontend(event, payload): emits a page event.
  std::function<void(const std::string&, const std::string&)> send_to_frontend;
  // A copy of USER_TOKEN; "unknown" while nobody is logged in.
  std::function<std::string()> user_token;
};

// The hooks in use; entries are read at each call.
LinkHooks link_hooks();
void set_link_hooks(LinkHooks hooks);
// The stand-ins and the login state of the session values.
LinkHooks default_link_hooks();

}  // namespace vx::extension_link
