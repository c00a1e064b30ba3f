/*
 * Checks the pure decisions the updater makes on texts: which version is newer, what origin an
 * address has, whether a manifest is acceptable and whether a trusted comment names a version. No
 * server, key or file is involved. Most tests walk a table of inputs and print the failing row.
 * The manifest test draws on the version and origin rules checked before it, as a bad version or a
 * foreign origin makes a manifest unusable.
 */
#include <gtest/gtest.h>

#include "base/url/written_authority.hpp"
#include "updater/minisign_signature.hpp"
#include "updater/semantic_version.hpp"
#include "updater/update_manifest.hpp"

namespace vx::updater {
namespace {

constexpr const char* kRunning = "2.1.0-release.20260402.33";

// The last field is the expected answer to whether candidate is newer than running. Equal versions
// and unreadable ones both expect false.
struct NewerCase {
  const char* candidate;
  const char* running;
  bool newer;
};

TEST(SemanticVersionTest, OrdersByPrecedence) {
  // The core numbers decide first, and the pre-release parts only when those are equal:
  // "2.1.1-alpha" beats the running version although it is a pre-release itself. An unreadable
  // version on either side gives false, so it can never lead to an update.
  const NewerCase cases[] = {
      {"2.1.0", kRunning, true},  // a release outranks its pre-releases
      {kRunning, "2.1.0", false},
      {kRunning, kRunning, false},
      {"2.1.0-release.20260402.34", kRunning, true},
      {"2.1.0-release.20260402.4", kRunning, false},  // numeric, not text: 4 < 33
      {"2.1.0-release.20260403.1", kRunning, true},
      {"2.1.0-release.20260402.33.1", kRunning, true},  // more identifiers rank higher
      {"2.1.0-release.20260402", kRunning, false},
      {"2.1.0-rc.1", kRunning, false},  // "rc" < "release" as text
      {"2.1.0-zeta", kRunning, true},
      {"2.1.0-release.x", kRunning, true},  // text outranks a number
      {"2.0.9", kRunning, false},
      {"2.1.1-alpha", kRunning, true},
      {"10.0.0", "9.99.99", true},                // numbers, not text
      {"2.1.0+build.5", "2.1.0+build.4", false},  // build metadata has no rank
      {"99999999999999999999999.0.0", "9999999999999999999999.0.0", true},
      // Anything that is not a version is never newer.
      {"v2.2.0", kRunning, false},
      {"2.2", kRunning, false},
      {"2.2.0.1", kRunning, false},
      {"02.2.0", kRunning, false},
      {"2.2.0-", kRunning, false},
      {"2.2.0-01", kRunning, false},
      {"2.2.0-a..b", kRunning, false},
      {"2.2.0-a_b", kRunning, false},
      {"", kRunning, false},
      {"3.0.0", "not a version", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_version(c.candidate, c.running), c.newer)
        << c.candidate << " against " << c.running;
  }
}

TEST(SemanticVersionTest, ReadsTheRunningVersion) {
  auto v = parse_semantic_version(kRunning);
  ASSERT_TRUE(v);
  // The numbers are kept as texts, so a major version too long for 64 bits can still be read and
  // ordered without overflow.
  EXPECT_EQ(v->major, "2");
  EXPECT_EQ(v->minor, "1");
  EXPECT_EQ(v->patch, "0");
  // The pre-release part is split at its dots, since each identifier is compared on its own: 33
  // against 4 as numbers, "rc" against "release" as text.
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"release", "20260402", "33"}));
}

TEST(HttpsOriginTest, NormalisesAndRefuses) {
  // Two addresses have the same origin when these results are equal. The host is put in lower
  // case, the port is written out even when it is the default, and leading zeros go, so "0443"
  // becomes "443". Path and query are dropped. An empty expected text means the address is
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"https://Update.Example.com/x/y", "https://update.example.com:443"},
      {"https://update.example.com:443", "https://update.example.com:443"},
      {"HTTPS://update.example.com:8443?q", "https://update.example.com:8443"},
      {"https://127.0.0.1:0443/f", "https://127.0.0.1:443"},
      {"https://[::1]:9000/f", "https://[::1]:9000"},
      {"http://update.example.com/", ""},
      {"https://user@update.example.com/", ""},
      {"https://update.example.com:x/", ""},
      {"https:///file", ""},
      {"update.example.com/file", ""},
  };
  for (const auto& [url, origin] : cases) {
    auto got = vx::url::https_origin(url);
    // A refused address has no value and becomes the empty text here, so both outcomes fit one
    // table.
    EXPECT_EQ(got.value_or(""), origin) << url;
  }
}

struct ManifestCase {
  const char* name;
  std::string text;
  // No value means the manifest must be accepted.
  std::optional<UpdateErrorKind> error;
};

TEST(UpdateManifestTest, ReadsOurFormAndRefusesTheRest) {
  const std::string host = "https://update.example.com";
  // The doubled backslashes put the two characters of a JSON escape into the manifest text. The
  // parser turns them into real line breaks, which the last check of this test expects.
  const std::string sig = "untrusted comment: x\\nRUQ\\ntrusted comment: y\\nAA==\\n";
  // Joins the texts without escaping them, so each argument must already be valid inside a JSON
  // string.
  auto manifest = [&](const std::string& version, const std::string& url) {
    return R"({"version":")" + version +
           R"(","notes":"Fixes","pub_date":"2026-04-02T10:00:00Z","url":")" + url +
           R"(","signature":")" + sig + R"("})";
  };
  const ManifestCase cases[] = {
      {"valid", manifest("2.1.0", host + "/files/vormilex-2.1.0"), std::nullopt},
      {"explicit port", manifest("2.1.0", host + ":443/files/v"), std::nullopt},
      {"notes and date may be absent",
       R"({"version":"2.1.0","url":"https://update.example.com/f","signature":"s"})", std::nullopt},
      {"not JSON", "<html>", UpdateErrorKind::ManifestMalformed},
      {"not an object", "[1,2]", UpdateErrorKind::ManifestMalformed},
      {"no version", R"({"url":"https://update.example.com/f","signature":"s"})",
       UpdateErrorKind::ManifestMalformed},
      {"version not a text",
       R"({"version":2,"url":"https://update.example.com/f","signature":"s"})",
       UpdateErrorKind::ManifestMalformed},
      {"version not semantic", manifest("v2.1", host + "/f"), UpdateErrorKind::ManifestMalformed},
      {"no signature", R"({"version":"2.1.0","url":"https://update.example.com/f"})",
       UpdateErrorKind::ManifestMalformed},
      {"notes not a text",
       R"({"version":"2.1.0","notes":[],"url":"https://update.example.com/f","signature":"s"})",
       UpdateErrorKind::ManifestMalformed},
      {"another host", manifest("2.1.0", "https://evil.example.com/f"),
       UpdateErrorKind::AddressNotAllowed},
      {"host as a prefix", manifest("2.1.0", "https://update.example.com.evil.net/f"),
       UpdateErrorKind::AddressNotAllowed},
      {"user information", manifest("2.1.0", "https://update.example.com@evil.net/f"),
       UpdateErrorKind::AddressNotAllowed},
      {"plain http", manifest("2.1.0", "http://update.example.com/f"),
       UpdateErrorKind::AddressNotAllowed},
      {"another port", manifest("2.1.0", host + ":8443/f"), UpdateErrorKind::AddressNotAllowed},
  };
  for (const auto& c : cases) {
    auto m = parse_update_manifest(c.text, host);
    // The accepted rows all carry version 2.1.0, so one comparison serves them.
    if (!c.error) {
      ASSERT_TRUE(m) << c.name << ": " << m.error().text;
      EXPECT_EQ(m->version, "2.1.0") << c.name;
    } else {
      ASSERT_FALSE(m) << c.name;
      EXPECT_EQ(m.error().kind, *c.error) << c.name << ": " << m.error().text;
    }
  }
  // Parsed once more to check each field, since the table looks only at the version.
  auto m = parse_update_manifest(manifest("2.1.0", host + "/files/v"), host);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->notes, "Fixes");
  EXPECT_EQ(m->pub_date, "2026-04-02T10:00:00Z");
  EXPECT_EQ(m->url, host + "/files/v");
  EXPECT_EQ(m->signature, "untrusted comment: x\nRUQ\ntrusted comment: y\nAA==\n");
}

TEST(TrustedCommentTest, NamesTheVersionAsAWholeWord) {
  // The word has to match from end to end, with a tab or space around it. Otherwise
  // "version:2.1.0-beta" would pass as 2.1.0, and a signature for one version could vouch for
  // another. A space after the colon separates the number from its name, so that row does not
  // match either.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"version:2.1.0", "2.1.0", true},
      {"timestamp:1775000000\tfile:vormilex\tversion:2.1.0", "2.1.0", true},
      {"version:2.1.0 hashed", "2.1.0", true},
      {"version:2.1.0-beta", "2.1.0", false},
      {"version:12.1.0", "2.1.0", false},
      {"xversion:2.1.0", "2.1.0", false},
      {"version: 2.1.0", "2.1.0", false},
      {"", "2.1.0", false},
  };
  for (const auto& [comment, version, named] : cases) {
    EXPECT_EQ(trusted_comment_names_version(comment, version), named) << comment;
  }
}

}  // namespace
}  // namespace vx::updater
