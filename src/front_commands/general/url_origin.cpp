/*
 * Reduces an address to scheme, host and port with libcurl's URL parser, so that two addresses can
 * be compared by origin instead of by text. Any part that cannot be read makes the whole origin
 * empty, and an empty origin matches nothing.
 */
#include "front_commands/general/url_origin.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace vx::commands {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Copies one part out of the parsed address; libcurl allocates the text, so it must go back
// through curl_free.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<UrlOrigin> url_origin(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  // A string_view need not end in a null character, which libcurl requires.
  const std::string text(url);
  // No guessing of a missing scheme: only absolute addresses have an origin.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty() || !port) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = lower(*scheme);
  origin.host = lower(*host);
  try {
    origin.port = std::stol(*port);
  } catch (...) {
    return std::nullopt;
  }
  return origin;
}

// Since the origins must be equal, a base address that is not https matches no address.
bool is_same_https_origin(std::string_view url, std::string_view base_url) {
  auto target = url_origin(url);
  auto base = url_origin(base_url);
  return target && base && target->scheme == "https" && *target == *base;
}

}  // namespace vx::commands
