#pragma once
// One ephemeral X25519 exchange with the back end's "keyxchangedrust"
// endpoint. Yields the channel key text (URL-safe Base64 without padding of
// the 32 shared bytes); the caller stores it and sets NETWORKKEY.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

Task<AppResult<std::string>> perform_key_exchange();

}  // namespace vx
