#include "base/url/log_origin.hpp"

#include "base/url/url_host.hpp"

namespace vx::url {

std::string log_origin(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return kInvalidUrlText;
  // An address without a host (about:blank, mailto:) is logged by its scheme.
  if (parsed->host.kind == UrlHost::Kind::None) return parsed->scheme + ":";
  std::string out = parsed->scheme + "://" + serialize_host(parsed->host);
  if (parsed->port) out += ":" + std::to_string(*parsed->port);
  return out;
}

}  // namespace vx::url
