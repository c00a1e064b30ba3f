#pragma once
// What the extension link calls in the layers above it, given to its
// constructor: the URL detection hand-off, the page events and the login
// token. The program binds them; tests give recorders. A member left empty
// is logged as not bound and skipped; an empty token reads as nobody logged in.
#include <functional>
#include <string>

#include "base/runtime/runtime.hpp"

namespace vx::extension_link {

struct LinkEnv {
  // handle_url_detect(weburl, tabid, clientid); awaited, never fails.
  std::function<Task<void>(std::string, std::string, std::string)> handle_url_detect;
  // send_to_frontend(event, payload): emits a page event.
  std::function<void(const std::string&, const std::string&)> send_to_frontend;
  // A copy of the login token; "unknown" while nobody is logged in.
  std::function<std::string()> user_token;
};

}  // namespace vx::extension_link
