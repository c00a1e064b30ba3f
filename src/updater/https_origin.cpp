#include "updater/https_origin.hpp"

#include <algorithm>
#include <cctype>

namespace vx::updater {

std::optional<std::string> https_origin(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return std::nullopt;
  std::string scheme(url.substr(0, kScheme.size()));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != kScheme) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string port = "443";
  // A bracketed IPv6 host contains colons itself, so the port is looked for after the closing
  // bracket. The brackets stay part of the host.
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = std::string(after.substr(1));
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = std::string(authority.substr(colon + 1));
  }
  // The five-digit limit counts leading zeros, which are stripped further down: "00443" passes and
  // becomes "443", while "000443" is refused.
  if (host.empty() || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // URL readers differ on such characters, some taking a backslash for a slash, so the host found
  // here might not be the one contacted.
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == '%') return std::nullopt;
  }
  while (port.size() > 1 && port.front() == '0') port.erase(port.begin());
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "https://" + lower + ":" + port;
}

}  // namespace vx::updater
