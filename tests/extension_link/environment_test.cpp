// Each link calls only the environment it was made with: two links in one
// process hand their pages to their own hand-off, with their own login.
#include <gtest/gtest.h>

#include "support/extension_link_world.hpp"

namespace vx::testing {
namespace {

TEST(LinkEnvironment, TwoLinksKeepTheirOwnHandOffAndLogin) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld logged_in;
  LinkWorld logged_out;
  ASSERT_TRUE(logged_in.server());
  ASSERT_TRUE(logged_out.server());
  logged_in.recorders().set_token("tok-a");
  const std::string a = logged_in.connect("a")["client_id"];
  const std::string b = logged_out.connect("b")["client_id"];
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());

  logged_out.send_text("b", R"({"type":"urldetected","data":{"clientid":")" + b +
                                R"(","tabid":"2","weburl":"https://b.example/"}})");
  logged_in.send_text("a", R"({"type":"urldetected","data":{"clientid":")" + a +
                               R"(","tabid":"1","weburl":"https://a.example/"}})");
  ASSERT_TRUE(eventually([&] { return logged_in.recorders().hand_off_list().size() == 1; }));
  EXPECT_EQ(logged_in.recorders().hand_off_list()[0].weburl, "https://a.example/");
  EXPECT_EQ(logged_in.recorders().hand_off_list()[0].clientid, a);
  // Only the logged-out link's page was dropped for want of a login.
  const std::string console_line =
      "WebSocketServer process_message UrlDetected token not set: unknown";
  ASSERT_TRUE(logged_out.log().wait_for(console_line));
  EXPECT_EQ(logged_out.log().count(console_line), 1u);
  EXPECT_TRUE(logged_out.recorders().hand_off_list().empty());
}

}  // namespace
}  // namespace vx::testing
