#pragma once
// Host match of two page addresses, by the WHATWG URL Standard's parsing of
// absolute URLs: only the hosts are compared, everything else is ignored.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::db_crud {

struct UrlHost {
  enum class Kind { None, Domain, Ipv4, Ipv6 };
  Kind kind = Kind::None;
  std::string text;  // Domain (or opaque host): its serialisation
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};
};

// The host of an absolute URL, or none when the text does not parse.
std::optional<UrlHost> parse_url_host(std::string_view url);

bool same_url_host(const UrlHost& a, const UrlHost& b);

// False when either does not parse; true when both have no host, or both
// hosts are equal domains (byte for byte after host parsing) or equal
// addresses of the same family.
bool same_host(std::string_view a, std::string_view b);

}  // namespace vx::db_crud
