#pragma once
// Page addresses in log records: the origin only (scheme, host, port), so a
// log never keeps a page's path, query or fragment, where sites put tokens.
#include <string>
#include <string_view>

namespace vx::extension_link {

inline constexpr std::string_view kInvalidUrlText = "[invalid url]";

// "https://example.com:8443" of an absolute address with a host; the scheme
// and host lower-cased, the port kept only when the address names one.
// Anything else gives "[invalid url]".
std::string log_origin(std::string_view url);

}  // namespace vx::extension_link
