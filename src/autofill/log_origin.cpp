/*
 * Reduces an address to what may be logged, dropping path, query and user info. An address without
 * a host, such as a mailto one, gives just its scheme and a colon.
 */
#include "autofill/log_origin.hpp"

#include "base/url/url_host.hpp"

namespace vx::autofill {

std::string log_origin(const std::string& url) {
  auto parsed = url::parse_url(url);
  if (!parsed) return "[invalid url]";
  if (parsed->host.kind == url::UrlHost::Kind::None) return parsed->scheme + ":";
  std::string out = parsed->scheme + "://" + url::serialize_host(parsed->host);
  if (parsed->port) out += ":" + std::to_string(*parsed->port);
  return out;
}

}  // namespace vx::autofill
