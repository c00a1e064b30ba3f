#pragma once
// fetchfavicon: a site's 64-pixel icon from the favicon service, as a data URL.
#include <string>
#include <string_view>

#include "commands/command_answer.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// A host name (letters, digits, "-", "."), at most 253 characters, with an
// optional ":port". Nothing else goes into the service's query.
bool is_favicon_domain(std::string_view domain);

// The service address for a domain that passed is_favicon_domain.
std::string favicon_request_url(std::string_view base_url, std::string_view domain);

// Success: "data:image/png;base64,..." as a JSON string. Failure: a JSON
// string beginning "HTTP request failed: " or "Failed to read bytes: ".
Task<CommandAnswer> fetchfavicon(FaviconRequest request);

}  // namespace vx::commands
