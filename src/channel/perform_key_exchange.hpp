#pragma once
// The channel key of this run and the exchange that agrees it.
//
// NETWORKKEY: URL-safe Base64 without padding of the 32 key bytes (43
// characters), or "unknown" until start-up has agreed and stored it.
//
// perform_key_exchange: one ephemeral X25519 exchange with the back end's
// "keyxchangedrust" endpoint. Yields the channel key text; the caller stores
// it and sets NETWORKKEY.
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "channel/guarded_text.hpp"

namespace vx {

GuardedText& networkkey_cell();
inline constexpr ProcessText<networkkey_cell> NETWORKKEY{};

Task<AppResult<std::string>> perform_key_exchange();

}  // namespace vx
