#pragma once
// One HTTP call of a general command, run on the blocking pool of the
// program's runtime so that no worker thread waits on the network.
#include "channel/http/http_client.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

Task<AppResult<HttpResponse>> send_on_blocking_pool(HttpRequest request);

}  // namespace vx::commands
