#pragma once
// The domain step of host parsing: UTS #46 processing as the URL Standard
// asks for it (non-transitional, no STD3 rules, no DNS length check, no
// hyphen check; bidi and joiner checks on), so "☃.net" becomes
// "xn--n3h.net" as in a browser.
#include <optional>
#include <string>
#include <string_view>

namespace vx::url {

// None when the domain cannot be a host name.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vx::url
