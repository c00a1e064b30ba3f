/*
 * Reduces an address to scheme, host and port for the log. parse_url_host decides whether the
 * address is valid and supplies the host in parsed form, while scheme and port are cut from the
 * raw text. User info, path, query and fragment are left out.
 */
#include "utils/url_detect_handling/log_origin.hpp"

#include "database/db_crud/same_host.hpp"

namespace vx::autofill {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string host_text(const db_crud::UrlHost& host) {
  switch (host.kind) {
    case db_crud::UrlHost::Kind::Domain:
      return host.text;
    case db_crud::UrlHost::Kind::Ipv4:
      return std::to_string(host.ipv4 >> 24) + "." + std::to_string((host.ipv4 >> 16) & 255) + "." +
             std::to_string((host.ipv4 >> 8) & 255) + "." + std::to_string(host.ipv4 & 255);
    case db_crud::UrlHost::Kind::Ipv6: {
      static const char* hex = "0123456789abcdef";
      std::string out = "[";
      for (std::size_t i = 0; i < host.ipv6.size(); ++i) {
        if (i != 0) out += ':';
        std::string part;
        std::uint16_t v = host.ipv6[i];
        // The body runs at least once, so a zero group gives "0". Leading zeros are dropped,
        // 0x0db8 giving "db8", and runs of zero groups are written out in full.
        do {
          part.insert(part.begin(), hex[v & 15]);
          v = static_cast<std::uint16_t>(v >> 4);
        } while (v != 0);
        out += part;
      }
      return out + "]";
    }
    case db_crud::UrlHost::Kind::None:
      break;
  }
  return {};
}

}  // namespace

std::string log_origin(const std::string& url) {
  auto host = db_crud::parse_url_host(url);
  if (!host) return "[invalid url]";
  std::string scheme;
  std::size_t i = 0;
  while (i < url.size() && url[i] != ':') scheme += lower(url[i++]);
  // Leading C0 controls and blanks are not part of the scheme.
  while (!scheme.empty() && static_cast<unsigned char>(scheme.front()) <= 0x20) scheme.erase(0, 1);
  if (host->kind == db_crud::UrlHost::Kind::None) return scheme + ":";
  std::string out = scheme + "://" + host_text(*host);
  // The port, when the authority gives one.
  std::size_t start = url.find("//", i);
  if (start != std::string::npos) {
    // The authority ends at the first of these characters, or at the end of the text when there is
    // none. The search starts behind the two slashes so that they do not end it themselves.
    std::size_t end = url.find_first_of("/?#\\", start + 2);
    std::string authority =
        url.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
    // Cutting through the last "@" turns "user:pw@host:8080" into "host:8080". This keeps the user
    // info out of the result and its colon from being taken for the port's.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.rfind(']');
    // A colon inside the brackets belongs to an IPv6 address. In "[::1]:8080" the last colon
    // follows the bracket and starts a port; in "[::1]" it comes before the bracket, so there is
    // none.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
      std::string port = authority.substr(colon + 1);
      bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
      if (digits) out += ":" + port;
    }
  }
  return out;
}

}  // namespace vx::autofill
