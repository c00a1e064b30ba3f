/*
 * Builds the server's options: the defaults of ServerOptions, with the pinned origins read from
 * the environment.
 */
#include "extension_link/server/server_options.hpp"

#include <cstdlib>

namespace vx::extension_link {

std::vector<std::string> parse_pinned_origins(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto comma = text.find(',');
    // Without a comma the count is npos and substr takes the whole rest, so the last item needs no
    // case of its own: "a, ,b" gives "a" and "b".
    auto item = text.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

ServerOptions program_server_options() {
  ServerOptions options;
  if (const char* pinned = std::getenv(kExtensionOriginsVariable))
    options.pinned_origins = parse_pinned_origins(pinned);
  return options;
}

}  // namespace vx::extension_link
