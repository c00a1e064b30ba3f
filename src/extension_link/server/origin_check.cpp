#include "extension_link/server/origin_check.hpp"

#include <algorithm>
#include <array>

namespace vx::extension_link {
namespace {

constexpr std::array<std::string_view, 2> kExtensionSchemes = {"chrome-extension://",
                                                               "moz-extension://"};

bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

bool origin_allowed(std::optional<std::string_view> origin,
                    const std::vector<std::string>& pinned) {
  if (!origin) return false;
  if (!pinned.empty()) return std::find(pinned.begin(), pinned.end(), *origin) != pinned.end();
  for (auto scheme : kExtensionSchemes) {
    if (!origin->starts_with(scheme)) continue;
    auto id = origin->substr(scheme.size());
    return !id.empty() && std::all_of(id.begin(), id.end(), id_char);
  }
  return false;
}

}  // namespace vx::extension_link
