// The public-address step of initphoneauth against the fake IP-echo service.
#include <gtest/gtest.h>

#include "flows/login/phone_auth_request.hpp"
#include "flows/login/public_ip_lookup.hpp"
#include "flow_env.hpp"

namespace vx::testing {
namespace {

// One reply body of the IP-echo service and the address the back end must then receive; the name
// becomes the test's suffix.
struct TrimCase {
  const char* name;
  std::string body;
  std::string sent_ip;
};

class PublicIpTest : public FlowTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(PublicIpTest, TheTrimmedBodyIsSentAsTheAddress) {
  ip_echo().set_reply(200, GetParam().body);
  auto opened = run(login::initphoneauth(test_support::test_login_env(), "+15550123"));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(opened_requests(backend(), "athtnipoheun"),
            std::vector<std::string>{R"({"ip":")" + GetParam().sent_ip +
                                     R"(","mobileno":"+15550123","os":"windows"})"});
}

// The UnicodeSpace literal is split because a hex escape takes every hex digit after it, so "\xA0"
// would swallow "2001". An empty body is no error: the request goes out with an empty "ip".
INSTANTIATE_TEST_SUITE_P(Bodies, PublicIpTest,
                         ::testing::Values(TrimCase{"LineBreak", "203.0.113.9\n", "203.0.113.9"},
                                           TrimCase{"Blanks", " \t203.0.113.9\r\n", "203.0.113.9"},
                                           // U+00A0 and U+3000 are white space too.
                                           TrimCase{"UnicodeSpace",
                                                    "\xC2\xA0"
                                                    "2001:db8::1\xE3\x80\x80",
                                                    "2001:db8::1"},
                                           TrimCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, so that these tests run once and not for each TrimCase.
class PublicIpFailureTest : public FlowTest {};

TEST_F(PublicIpFailureTest, StatusOutsideSuccessEndsBeforeTheBackEndAndKeepsTheReset) {
  ip_echo().set_reply(503, "busy");
  auto opened = run(login::initphoneauth(test_support::test_login_env(), "+15550123"));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            ApiError::internal("Public IP request failed with status 503 Service Unavailable"));
  EXPECT_TRUE(opened_requests(backend(), "athtnipoheun").empty());
  // The reset runs before the address lookup and is not undone when the lookup fails. The row is
  // thus a new user's, with no OTP marked as sent.
  auto row = stored_row("+15550123");
  ASSERT_TRUE(row.has_value()) << "the fresh row of the reset stays";
  EXPECT_TRUE(row->isnewuser);
  EXPECT_FALSE(row->isotpsent);
}

TEST_F(PublicIpFailureTest, StatusTextNamesTheCodeAndItsPhrase) {
  const std::pair<int, const char*> cases[] = {{404, "404 Not Found"},
                                               {500, "500 Internal Server Error"},
                                               {599, "599 <unknown status code>"}};
  for (const auto& [status, text] : cases) {
    // The body is a usable address, so only the status can cause the failure.
    ip_echo().set_reply(status, "203.0.113.9");
    auto looked_up = run(login::lookup_public_ip(ip_echo().url()));
    ASSERT_FALSE(looked_up.ok()) << status;
    EXPECT_EQ(looked_up.error(),
              ApiError::internal(std::string("Public IP request failed with status ") + text));
  }
}

TEST_F(PublicIpFailureTest, RefusedServiceIsANetworkError) {
  auto looked_up = run(login::lookup_public_ip(refused_https_url()));
  ASSERT_FALSE(looked_up.ok());
  // With no answer at all the kind is NetworkError, unlike the internal error given for a bad
  // status.
  EXPECT_EQ(looked_up.error().kind(), ApiError::Kind::NetworkError);
  EXPECT_NE(looked_up.error().text().find("error sending request"), std::string::npos)
      << looked_up.error().text();
}

// A byte that is not valid UTF-8 counts as no space and stops the trimming, so the blank after
// \xFF stays. The bytes E2 80 A8 are U+2028, a line separator, and are trimmed.
TEST(TrimUnicodeSpace, KeepsInnerSpaceAndBrokenBytes) {
  EXPECT_EQ(login::trim_unicode_space("  a b \n"), "a b");
  EXPECT_EQ(login::trim_unicode_space("\xFF x"), "\xFF x");
  EXPECT_EQ(login::trim_unicode_space("\xE2\x80\xA8"), "");
}

}  // namespace
}  // namespace vx::testing
