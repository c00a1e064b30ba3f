// The forms of a page address in log records: scheme, host and port. The
// autofill side parses the address (log_origin); the extension link keeps it
// as its text writes it (written_origin), the reader its origins are checked
// with.
#include <gtest/gtest.h>

#include "base/url/log_origin.hpp"
#include "base/url/written_authority.hpp"

namespace vx::url {
namespace {

TEST(LogOrigin, KeepsSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* parsed;
    const char* written;
  } cases[] = {
      {"https://example.com/login?token=secret#frag", "https://example.com", "https://example.com"},
      {"https://user:pw@Example.COM:8443/a/b", "https://example.com:8443",
       "https://example.com:8443"},
      {"HTTP://[::1]:8080/x", "http://[::1]:8080", "http://[::1]:8080"},
      {"http://10.0.0.1", "http://10.0.0.1", "http://10.0.0.1"},
      {"  https://a.example/\n", "https://a.example", "https://a.example"},
      {"https://a.example?q=1", "https://a.example", "https://a.example"},
      {"not a url", "[invalid url]", "[invalid url]"},
      {"", "[invalid url]", "[invalid url]"},
      {"mailto:someone@example.com", "mailto:", "[invalid url]"},
      {"https://", "[invalid url]", "[invalid url]"},
      {"https://host:port/", "[invalid url]", "[invalid url]"},
      {"https://bad host/", "[invalid url]", "[invalid url]"},
      {"about:blank", "about:", "[invalid url]"},
      {"https://a.example:443/", "https://a.example", "https://a.example:443"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_origin(c.url), c.parsed) << c.url;
    EXPECT_EQ(written_origin(c.url).value_or(kInvalidUrlText), c.written) << c.url;
  }
  EXPECT_EQ(log_origin("https://bücher.example/"), "https://xn--bcher-kva.example");
}

}  // namespace
}  // namespace vx::url
