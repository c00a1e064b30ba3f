#pragma once
// Addresses read as they are written: the scheme, user information, host and
// port of "scheme://authority" by the generic syntax alone, with no host
// parsing, percent-decoding or default port. For the places that keep or
// compare an address's own spelling (a log's origin, the update host, an
// extension's Origin), where the browser's reading (url_host.hpp) would
// accept more than they may.
#include <optional>
#include <string>
#include <string_view>

#include "base/url/log_origin.hpp"  // kInvalidUrlText

namespace vx::url {

struct WrittenAuthority {
  std::string_view scheme;    // as written: a letter, then letters, digits, "+", "-", "."
  bool has_userinfo = false;  // an "@" stood in the authority; host and port follow the last
  std::string_view host;      // never empty; an IP literal keeps its brackets
  std::optional<std::string_view> port;  // the digits after the port's ":", maybe none
  std::string_view rest;  // from the first "/", "?", "#" or "\" after the authority on
};

// None unless the text is a scheme, "://" and an authority whose host is not
// empty and whose port, if it has a ":", is at most five digits.
std::optional<WrittenAuthority> read_written_authority(std::string_view url);

// "scheme://host[:port]" of an address (blanks and controls around it
// dropped), scheme and host in lower case, the port only when one is written
// and as it is written; none when it does not read or its host holds a
// character no host has.
std::optional<std::string> written_origin(std::string_view url);

// "https://host:port" of an https address, the host in lower case and the
// port always written (443 when none is) without leading zeros; none for
// another scheme, user information, an empty port, a "\" after the authority
// or a host with a blank, control, "%" or "\".
std::optional<std::string> https_origin(std::string_view url);

}  // namespace vx::url
