/*
 * Decides from the Origin header whether a handshake may go on, either against a pinned list or by
 * the scheme and the characters of the id.
 */
#include "extension_link/server/origin_check.hpp"

#include <algorithm>
#include <array>

#include "base/url/written_authority.hpp"

namespace vx::extension_link {
namespace {

constexpr std::array<std::string_view, 2> kExtensionSchemes = {"chrome-extension", "moz-extension"};

bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

bool origin_allowed(std::optional<std::string_view> origin,
                    const std::vector<std::string>& pinned) {
  if (!origin) return false;
  if (!pinned.empty()) return std::find(pinned.begin(), pinned.end(), *origin) != pinned.end();
  // An Origin is "scheme://id" and nothing more: no user, port or path.
  auto parts = url::read_written_authority(*origin);
  if (!parts || parts->has_userinfo || parts->port || !parts->rest.empty()) return false;
  return std::find(kExtensionSchemes.begin(), kExtensionSchemes.end(), parts->scheme) !=
             kExtensionSchemes.end() &&
         std::all_of(parts->host.begin(), parts->host.end(), id_char);
}

}  // namespace vx::extension_link
