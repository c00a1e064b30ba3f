// The small pieces of the extension link: client ids, the origin check, the
// pinned-origin setting, the log file text.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "support/extension_link_log.hpp"
#include "base/url/written_authority.hpp"
#include "extension_link/server/client_id.hpp"
#include "extension_link/server/origin_check.hpp"
#include "extension_link/server/server_options.hpp"

namespace vx::extension_link {
namespace {

// Calls the link's helper functions directly, with no server or client. The id generator takes its
// random source as a parameter, so a fixed list of draws makes its result predictable. The origin
// check takes the pinned list as an argument, and that list is what the setting parser produces.
// An empty list selects the general extension-scheme rule, while a filled one admits its own
// entries.
TEST(ClientId, RejectsHighDrawsAndMapsTheTopBits) {
  // 0xF8000000 and above are drawn again; the top six bits pick the character.
  std::vector<std::uint32_t> draws = {0xFFFFFFFFu, 0x00000000u, 0xF8000000u, 0xF7FFFFFFu,
                                      0x04000000u, 0x67FFFFFFu, 0x68000000u, 0xD0000000u};
  std::size_t next = 0;
  // at() throws if the generator asks for more than the eight listed draws.
  auto id = generate_client_id([&] { return draws.at(next++); });
  // Shifting right by 26 bits gives an index into A-Z, a-z, 0-9. With the two rejected draws
  // skipped, the indexes are 0, 61, 1, 25, 26 and 52, so A, 9, B, Z, a, 0. The limit 0xF8000000 is
  // 62 shifted left by 26, which keeps indexes 62 and 63 out.
  EXPECT_EQ(id, "A9BZa0");
  EXPECT_EQ(next, draws.size());
  const std::regex shape("^[A-Za-z0-9]{6}$");
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(std::regex_match(generate_client_id(), shape));
}

TEST(OriginCheck, ExtensionSchemesOnlyUnlessPinned) {
  struct Case {
    std::optional<std::string> origin;
    bool allowed;
  } cases[] = {
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", true},
      {"moz-extension://0b1c2d3e-aaaa-bbbb-cccc-0123456789ab", true},
      {std::nullopt, false},
      {"http://example.com", false},
      {"https://example.com", false},
      {"null", false},
      {"file://", false},
      {"chrome-extension://", false},
      {"chrome-extension://abc/def", false},
      {"Chrome-Extension://abc", false},
      {"chrome-extension:abc", false},
      {"xchrome-extension://abc", false},
  };
  // With no pins, the scheme must match in lower case from the first character, and a non-empty id
  // without a slash must follow.
  for (const auto& c : cases)
    EXPECT_EQ(origin_allowed(c.origin, {}), c.allowed) << c.origin.value_or("<none>");

  const std::vector<std::string> pinned = {"chrome-extension://pinnedid"};
  EXPECT_TRUE(origin_allowed("chrome-extension://pinnedid", pinned));
  // This origin would pass with an empty list, so a pin replaces the scheme rule instead of adding
  // to it.
  EXPECT_FALSE(origin_allowed("chrome-extension://otherid", pinned));
  EXPECT_FALSE(origin_allowed("moz-extension://pinnedid", pinned));
  EXPECT_FALSE(origin_allowed(std::nullopt, pinned));
}

TEST(PinnedOrigins, ParsesTheSetting) {
  EXPECT_TRUE(parse_pinned_origins("").empty());
  // Blank items must vanish: a list holding one would no longer be empty and would switch off the
  // scheme rule.
  EXPECT_TRUE(parse_pinned_origins(" , ,").empty());
  EXPECT_EQ(parse_pinned_origins("chrome-extension://a, moz-extension://b ,"),
            (std::vector<std::string>{"chrome-extension://a", "moz-extension://b"}));
}

}  // namespace
}  // namespace vx::extension_link
