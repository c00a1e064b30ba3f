#pragma once
// The transport of every sealed back-end call: POST {"payload": sealed text}
// with the platformid / platformtype headers and the raw login token as
// Authorization, accept only 2xx, read the body as the reply envelope. It
// neither seals nor opens and does not judge the envelope's status.
#include <optional>
#include <string>

#include "channel/channel_records.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

Task<AppResult<CommonApiResponse>> performnetworkoperation(std::string url, std::string payload,
                                                           std::optional<std::string> token);

}  // namespace vx
