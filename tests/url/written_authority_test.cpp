// Addresses read as they are written: the split of "scheme://authority" and
// the two origins built on it.
#include <gtest/gtest.h>

#include "base/url/written_authority.hpp"

namespace vx::url {
namespace {

// The parts come back exactly as typed: the scheme and host keep their capitals and the port its
// leading zero. Lowercasing is left to the origin functions tested below.
TEST(WrittenAuthority, SplitsSchemeUserHostPortAndRest) {
  auto a = read_written_authority("HTTPS://user:pw@Example.COM:0443/a?b#c");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "HTTPS");
  EXPECT_TRUE(a->has_userinfo);
  EXPECT_EQ(a->host, "Example.COM");
  EXPECT_EQ(a->port, "0443");
  EXPECT_EQ(a->rest, "/a?b#c");

  // Colons inside the brackets belong to the host, and the brackets stay part of it.
  auto v6 = read_written_authority("ws://[::1]:9001");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, "9001");
  EXPECT_TRUE(v6->rest.empty());

  auto bare = read_written_authority("chrome-extension://abc");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->has_userinfo);
  EXPECT_FALSE(bare->port);

  // The last ":" outside brackets starts the port; a "\" ends the authority.
  auto colons = read_written_authority("x://a:b:80\\p");
  ASSERT_TRUE(colons);
  EXPECT_EQ(colons->host, "a:b");
  EXPECT_EQ(colons->port, "80");
  EXPECT_EQ(colons->rest, "\\p");

  // A colon with nothing after it gives a port that is present but empty, unlike the absent port
  // of the address without a colon above.
  auto empty_port = read_written_authority("https://a:/");
  ASSERT_TRUE(empty_port);
  EXPECT_EQ(empty_port->port, "");

  // The six-digit port is refused here, yet 99999 passes in the next test although it exceeds
  // 65535, so a port's numeric range is not checked at this level.
  for (const char* refused : {"", ":", "1x://a", "x y://a", "https:/a", "https:a", "https://",
                              "https://:80", "https://user@", "https://[::1", "https://[::1]x",
                              "https://a:x", "https://a:123456", "mailto:a@b"})
    EXPECT_FALSE(read_written_authority(refused)) << refused;
}

// Scheme and host are lowercased and surrounding blanks dropped, but a default port, leading zeros
// and percent escapes stay. An empty port loses its colon.
TEST(WrittenAuthority, WrittenOriginKeepsThePortAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com:443/x", "https://example.com:443"},
      {"https://example.com:0443", "https://example.com:0443"},
      {"https://example.com:", "https://example.com"},
      {"  FOO://Host\t", "foo://host"},
      {"https://ex%41mple.com", "https://ex%41mple.com"},
      {"https://[zz]:1", "https://[zz]:1"},
      {"https://a:99999", "https://a:99999"},
      {"https://\xc3\xa9.example", "https://\xc3\xa9.example"},
      {"https://a<b", ""},
      {"https://a\nb", ""},
      {"file:///etc/passwd", ""},
  };
  // A refused address has no origin, which value_or turns into the "" of the table.
  for (const auto& [url, origin] : cases)
    EXPECT_EQ(written_origin(url).value_or(""), origin) << url;
}

// Stricter than written_origin: a leading space, an empty port or a percent escape in the host
// gives no origin. The port is always spelled out as a plain number, so a missing one becomes 443
// and "000" becomes 0.
TEST(WrittenAuthority, HttpsOriginRefusesWhatTheUpdateHostMayNotHave) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://A.example", "https://a.example:443"},
      {"https://a.example:000", "https://a.example:0"},
      {"https://a.example\\x", ""},
      {"https://a.example:", ""},
      {"https://a%2e.example", ""},
      {"https://a b", ""},
      {" https://a.example", ""},
      {"wss://a.example", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(https_origin(url).value_or(""), origin) << url;
}

}  // namespace
}  // namespace vx::url
