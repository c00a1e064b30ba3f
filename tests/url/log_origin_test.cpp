// The one form of a page address in log records: scheme, host and port.
#include <gtest/gtest.h>

#include "base/url/log_origin.hpp"

namespace vx::url {
namespace {

TEST(LogOrigin, KeepsSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {
      {"https://example.com/login?token=secret#frag", "https://example.com"},
      {"https://user:pw@Example.COM:8443/a/b", "https://example.com:8443"},
      {"HTTP://[::1]:8080/x", "http://[::1]:8080"},
      {"http://10.0.0.1", "http://10.0.0.1"},
      {"  https://a.example/\n", "https://a.example"},
      {"https://a.example?q=1", "https://a.example"},
      {"not a url", "[invalid url]"},
      {"", "[invalid url]"},
      {"mailto:someone@example.com", "mailto:"},
      {"https://", "[invalid url]"},
      {"https://host:port/", "[invalid url]"},
      {"https://bad host/", "[invalid url]"},
      {"about:blank", "about:"},
      {"https://a.example:443/", "https://a.example"},
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_origin(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace vx::url
