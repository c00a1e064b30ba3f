/*
 * Moves a blocking HTTP send off the calling coroutine by wrapping the request in a function
 * object and awaiting it through blocking_call.
 */
#include "front_commands/general/http_call.hpp"

#include <optional>

#include "database/process_frontend_request/blocking_call.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::general_commands {
// Named (not anonymous): coroutine frames hold it.
struct SendRequest {
  // Held by value, so the request lives as long as the call that sends it.
  HttpRequest request;
  std::optional<AppResult<HttpResponse>> operator()() const { return http_send_blocking(request); }
};

Task<AppResult<HttpResponse>> send_on_blocking_pool(HttpRequest request) {
  // Kept in the coroutine frame, so the handle outlives the wait that uses *rt.
  RuntimeHandle rt = get_runtime_handle();
  SendRequest send{std::move(request)};
  auto result = co_await blocking_call(*rt, std::move(send));
  co_return std::move(*result);
}

}  // namespace vx::general_commands
