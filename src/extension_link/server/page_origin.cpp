/*
 * Cuts a page address down to scheme, host and port so that it can be written to a log. log_origin
 * trims the address and then peels it from the left: scheme, user information, host, port. A part
 * that fails its check, which for the host is host_char on each byte, turns the whole result into
 * kInvalidUrlText rather than a partial address.
 */
#include "extension_link/server/page_origin.hpp"

#include <algorithm>
#include <cctype>

namespace vx::extension_link {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool host_char(unsigned char c) {
  // Letters, digits and the punctuation a host or IPv6 literal may hold;
  // non-ASCII bytes stand for an internationalised name.
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == ':' ||
         c == '[' || c == ']' || c >= 0x80;
}

}  // namespace

std::string log_origin(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= ' ') url.remove_suffix(1);
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string(kInvalidUrlText);
  const auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      }))
    return std::string(kInvalidUrlText);
  auto rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::string(kInvalidUrlText);
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // The last '@' counts, and it goes before the port is looked for, since a password brings its
  // own colon: "u:p@host:80" leaves "host:80".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);  // user information never reaches a log
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 literal has colons of its own, so its port is looked for only after the closing
  // bracket: "[::1]:8080" gives "[::1]" and "8080".
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::string(kInvalidUrlText);
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::string(kInvalidUrlText);
      port = after.substr(1);
    }
  } else if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    host = authority.substr(0, pc);
    port = authority.substr(pc + 1);
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char))
    return std::string(kInvalidUrlText);
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
      port.size() > 5)
    return std::string(kInvalidUrlText);
  std::string out = lower(scheme) + "://" + lower(host);
  if (!port.empty()) {
    out += ':';
    out += port;
  }
  return out;
}

}  // namespace vx::extension_link
