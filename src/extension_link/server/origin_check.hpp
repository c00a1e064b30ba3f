#pragma once
// The handshake's peer check: only a browser extension's page may open the
// link, so an ordinary web page in the same browser cannot reach it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::extension_link {

// True for an Origin of the chrome-extension or moz-extension scheme with a
// non-empty extension id; with pinned origins, only an exact pinned one.
bool origin_allowed(std::optional<std::string_view> origin, const std::vector<std::string>& pinned);

}  // namespace vx::extension_link
