#pragma once
// Absolute URLs as browsers read them (the WHATWG URL Standard's basic URL
// parser, as far as the scheme, the host and the port): the one reader of
// page and back-end addresses, so that a host means the same everywhere.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::url {

struct UrlHost {
  enum class Kind { None, Domain, Ipv4, Ipv6 };
  Kind kind = Kind::None;
  std::string text;  // Domain (or opaque host): its serialisation
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};
};

struct ParsedUrl {
  std::string scheme;  // lower case
  UrlHost host;
  std::optional<std::uint16_t> port;  // none when the URL names none, or names the default
};

// None when the text is not an absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view url);

// The host of an absolute URL, or none when the text does not parse.
std::optional<UrlHost> parse_url_host(std::string_view url);

bool same_url_host(const UrlHost& a, const UrlHost& b);

// False when either does not parse; true when both have no host, or both
// hosts are equal domains (byte for byte after host parsing) or equal
// addresses of the same family.
bool same_host(std::string_view a, std::string_view b);

// As the URL Standard writes a host: "example.com", "127.0.0.1", "[::1]";
// empty for no host.
std::string serialize_host(const UrlHost& host);

// The port a special scheme uses when a URL names none; none for the others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// True when the address is https and has the origin (scheme, host, port) of
// the base address.
bool is_same_https_origin(std::string_view url, std::string_view base_url);

}  // namespace vx::url
