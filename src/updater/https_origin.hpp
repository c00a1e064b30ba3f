#pragma once
// The origin (scheme, host, port) of an https address, for the rule that an
// update file lives on the update host.
#include <optional>
#include <string>
#include <string_view>

namespace vx::updater {

// "https://host:port" with the host in lower case and the port always
// written; none for another scheme, user information, or no host.
std::optional<std::string> https_origin(std::string_view url);

}  // namespace vx::updater
