/*
 * Moves the request into http_send and returns its task directly.
 */
#include "commands/general/http_call.hpp"

namespace vx::commands {

Task<AppResult<HttpResponse>> send_on_blocking_pool(HttpRequest request) {
  return http_send(std::move(request));
}

}  // namespace vx::commands
