#pragma once
// The origin (scheme, host, port) of an absolute address, used to keep page
// requests on the back end's own origin.
#include <optional>
#include <string>
#include <string_view>

namespace vx::commands {

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  long port = 0;       // the scheme's default when the address names none

  bool operator==(const UrlOrigin&) const = default;
};

// None when the text is not an absolute address with a host.
std::optional<UrlOrigin> url_origin(std::string_view url);

// True when the address is https and has the origin of the base address.
bool is_same_https_origin(std::string_view url, std::string_view base_url);

}  // namespace vx::commands
