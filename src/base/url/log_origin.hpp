#pragma once
// A page address as a log record may carry it: scheme, host and port only,
// never user information, a path, a query or a fragment.
#include <string>
#include <string_view>

namespace vx::url {

// What a log writes for an address that does not read.
inline constexpr const char* kInvalidUrlText = "[invalid url]";

// "https://example.com:8443" of an absolute address with a host, as the URL
// reader reads it (scheme and host lower-cased, the port kept when it is not
// the scheme's default); an address without a host gives its scheme and a
// colon ("about:"), one that does not read "[invalid url]".
std::string log_origin(std::string_view url);

}  // namespace vx::url
