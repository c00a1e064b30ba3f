/*
 * Cuts an address at its delimiters into views, from which two builders make comparable origin
 * strings. Both builders call the splitter first and then refuse more on their own account. The
 * splitter copies nothing, so its parts stay valid only while the caller's text does; the builders
 * return strings of their own.
 */
#include "base/url/written_authority.hpp"

#include <algorithm>

namespace vx::url {
namespace {

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// Letters, digits and the punctuation a host or IPv6 literal may hold;
// non-ASCII bytes stand for an internationalised name.
bool host_char(unsigned char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c == ':' ||
         c == '[' || c == ']' || c >= 0x80;
}

}  // namespace

std::optional<WrittenAuthority> read_written_authority(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  WrittenAuthority out;
  out.scheme = url.substr(0, colon);
  if (!is_alpha(static_cast<unsigned char>(out.scheme[0])) ||
      !std::all_of(out.scheme.begin(), out.scheme.end(),
                   [](unsigned char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  auto after_scheme = url.substr(colon + 1);
  if (!after_scheme.starts_with("//")) return std::nullopt;
  after_scheme.remove_prefix(2);
  const auto end = after_scheme.find_first_of("/?#\\");
  auto authority = after_scheme.substr(0, end);
  out.rest = end == std::string_view::npos ? std::string_view() : after_scheme.substr(end);
  // The last "@" counts: "u@v@host" leaves "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    out.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  out.host = authority;
  // Brackets come first because an IPv6 literal holds colons itself: "[::1]:80" must give host
  // "[::1]" and port "80", and only ":" may follow the "]".
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      out.port = after.substr(1);
    }
  } else if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    out.host = authority.substr(0, pc);
    out.port = authority.substr(pc + 1);
  }
  if (out.host.empty()) return std::nullopt;
  // "host:" passes with a port that is present but empty, since all_of holds for no characters;
  // the two builders treat that case differently.
  if (out.port &&
      (out.port->size() > 5 || !std::all_of(out.port->begin(), out.port->end(),
                                            [](unsigned char c) { return is_digit(c); })))
    return std::nullopt;
  return out;
}

std::optional<std::string> written_origin(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= ' ') url.remove_suffix(1);
  auto parts = read_written_authority(url);
  if (!parts || !std::all_of(parts->host.begin(), parts->host.end(),
                             [](unsigned char c) { return host_char(c); }))
    return std::nullopt;
  std::string out = lower(parts->scheme) + "://" + lower(parts->host);
  if (parts->port && !parts->port->empty()) {
    out += ':';
    out += *parts->port;
  }
  return out;
}

// Blanks around the address are not dropped here: a leading one fails the splitter's check that
// the scheme starts with a letter.
std::optional<std::string> https_origin(std::string_view url) {
  auto parts = read_written_authority(url);
  if (!parts || lower(parts->scheme) != "https" || parts->has_userinfo ||
      parts->rest.starts_with('\\') || (parts->port && parts->port->empty()))
    return std::nullopt;
  for (unsigned char c : parts->host) {
    if (c <= ' ' || c == '%') return std::nullopt;
  }
  std::string_view port = parts->port.value_or("443");
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return "https://" + lower(parts->host) + ":" + std::string(port);
}

}  // namespace vx::url
