/*
 * Runs tables of address pairs and single addresses through the URL parser and the comparisons
 * built on it, and checks each result against the expected value in its row. The first table
 * compares hosts alone, the second pins the exact text of a parsed host and its port, and the
 * third adds scheme and port to the comparison. Rows share no state, so a new case is one more
 * line in the fitting table.
 */
#include "base/url/url_host.hpp"

#include <gtest/gtest.h>

namespace vx::url {
namespace {

TEST(SameHostTest, ComparesOnlyTheParsedHosts) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://example.com/a", "http://example.com:8080/b?q#f", true},
      {"https://EXAMPLE.com", "https://example.COM", true},
      {"https://user:pw@example.com", "ftp://example.com", true},
      {"https://a.example.com", "https://b.example.com", false},
      {"example.com", "https://example.com", false},  // no scheme: not a URL
      {"", "", false},
      {"https://", "https://", false},                              // special schemes need a host
      {"https://example.com:99999", "https://example.com", false},  // bad port
      {"https://exa mple.com", "https://exa mple.com", false},      // forbidden code point
      {"file:///a/b", "file:///c", true},                           // no host on either side
      {"file://localhost/a", "file:///b", true},
      {"file:///a", "https://example.com", false},
      {"mailto:me@example.com", "file:///x", true},       // neither has a host
      {"https://127.0.0.1", "http://0x7f.0.0.1/", true},  // IPv4 forms
      {"https://2130706433", "https://127.0.0.1", true},
      {"https://127.0.0.1", "https://localhost", false},
      {"https://256.0.0.1", "https://256.0.0.1", false},  // not an address, not a name
      {"https://[::1]/", "https://[0:0:0:0:0:0:0:1]:8443", true},
      {"https://[::ffff:1.2.3.4]", "https://[::ffff:102:304]", true},
      {"https://[::1]", "https://127.0.0.1", false},
      {"https://[1::2::3]", "https://[1::2::3]", false},
      {"https://bücher.example", "https://xn--bcher-kva.example", true},
      {"https://B%C3%BCcher.example", "https://bücher.example", true},
      {"HTTPS:\\\\example.com\\x", "https://example.com", true},
      {"  https://example.com\t", "https://exam\nple.com", true},
      {"foo://Host/x", "foo://Host/y", true},  // opaque hosts keep their case
      {"foo://Host", "foo://host", false},
      {"https://example.com.", "https://example.com", false},
      // Domains as browsers map them (UTS #46, non-transitional, no STD3
      // rules, no length or hyphen checks).
      {"http://\u2603.net/", "http://xn--n3h.net/", true},
      {"http://fa\u00df.de/", "http://xn--fa-hia.de/", true},
      {"http://fa\u00df.de/", "http://fass.de/", false},
      {"http://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25.com/", "http://example.com/", true},
      {"http://-x.com/", "http://-X.com/", true},
      {"http://a..b/", "http://A..B/", true},
      {"http://xn--a.com/", "http://xn--a.com/", false},        // not Punycode
      {"http://a\u200db.com/", "http://a\u200db.com/", false},  // a joiner out of place
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_host(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(UrlHostTest, WritesHostsAndPortsAsBrowsersDo) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: not a URL
    int port;          // -1: none (or the scheme's own)
  };
  // A port equal to the scheme's own is dropped, so 443 vanishes under https but stays under http,
  // and 80 vanishes under ws but stays under wss. In IPv6 text "::" replaces the longest run of
  // zero groups: 1:0:0:2:0:0:0:3 has runs of two and three, giving 1:0:0:2::3. A lone zero group
  // stays as 0.
  const Case cases[] = {
      {"http://\u2603.net/", "xn--n3h.net", -1},
      {"https://Example.COM:443/x", "example.com", -1},
      {"https://example.com:8443", "example.com", 8443},
      {"http://example.com:0443", "example.com", 443},
      {"ws://h:80", "h", -1},
      {"wss://h:80", "h", 80},
      {"http://0x7f.1/", "127.0.0.1", -1},
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]", -1},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]", -1},
      {"http://[1:0:0:0:0:0:0:0]/", "[1::]", -1},
      {"http://[1:2:3:4:5:6:7:8]/", "[1:2:3:4:5:6:7:8]", -1},
      {"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]", -1},
      {"mailto:x@example.com", "", -1},
      {"http://[::1", nullptr, -1},
  };
  for (const auto& c : cases) {
    auto parsed = parse_url(c.url);
    // A null host means parsing must fail, while "" means it succeeds without a host, as for
    // mailto. Skipping on here keeps the null pointer and the empty result out of the checks
    // below.
    if (c.host == nullptr) {
      EXPECT_FALSE(parsed) << c.url;
      continue;
    }
    // Stops the test on failure, because the next lines dereference the result.
    ASSERT_TRUE(parsed) << c.url;
    EXPECT_EQ(serialize_host(parsed->host), c.host) << c.url;
    // No real port is negative, so -1 can stand for an absent one.
    EXPECT_EQ(parsed->port ? int(*parsed->port) : -1, c.port) << c.url;
  }
}

TEST(UrlHostTest, SameHttpsOriginNeedsSchemeHostAndPort) {
  struct Case {
    const char* url;
    const char* base;
    bool same;
  };
  const Case cases[] = {
      {"https://api.example/v1/x", "https://API.example", true},
      {"https://api.example:443/v1", "https://api.example/", true},
      {"https://api.example:8443/v1", "https://api.example/", false},
      {"http://api.example/v1", "http://api.example/", false},  // https only
      {"https://api.example.evil/v1", "https://api.example/", false},
      {"https://api.example@evil.example/", "https://api.example/", false},
      {"https://xn--n3h.net/", "https://\u2603.net", true},
      {"not a url", "https://api.example/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_https_origin(c.url, c.base), c.same) << c.url << " vs " << c.base;
  }
}

}  // namespace
}  // namespace vx::url
