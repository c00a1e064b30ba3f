/*
 * Checks that two texts count as having the same host when both parse as URLs and their normalized
 * hosts, or lack of one, are equal, whatever their ports, users and paths.
 */
#include "database/db_crud/same_host.hpp"

#include <gtest/gtest.h>

namespace vx::db_crud {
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
  };
  for (const auto& c : cases) {
    // A text that does not parse gives false even against itself, as the pair of empty texts
    // shows.
    EXPECT_EQ(same_host(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace vx::db_crud
