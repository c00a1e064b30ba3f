// No sealed credential text reaches any log output, on success or failure.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "flows/credentials/credentials_commands.hpp"
#include "flows/directory/directory_commands.hpp"
#include "creds_env.hpp"
#include "logger/log_capture.hpp"

namespace vx::testing {
namespace {

namespace cp = credentials_processing;
namespace dp = directory_processing;
using nlohmann::json;

class NoSecretInLogsTest : public CredsTest {};

TEST_F(NoSecretInLogsTest, CredentialAndShareTextsStayOutOfEveryLogOutput) {
  // Built before the first command, so the records of every call below can reach it.
  logger::testing::LogCapture capture;
  // These texts are odd enough that a match in the log cannot come from unrelated words. For the
  // directory, the loop at the end looks for the name inside the JSON, so a log line that quotes
  // just a part of the entry is still caught.
  const std::string first = "v1.secret-first-4f1c";
  const std::string edited = "v1.secret-edited-9a2b";
  const std::string for_friend = "v1.secret-share-77d0";
  const std::string directory = R"({"id":"1","name":"secret-name-5e3a","mobile":"+1"})";

  auto added = run(cp::addcredentials(test_support::test_login_env(), kOwner, first));
  ASSERT_TRUE(added.ok());
  ASSERT_TRUE(run(cp::getcredentials(test_support::test_login_env(), kOwner)).ok());
  ASSERT_TRUE(
      run(cp::editcredentials(test_support::test_login_env(), kOwner, added->uid, edited)).ok());
  ASSERT_TRUE(run(cp::addsharetempcredentials(test_support::test_login_env(), kOwner, added->uid,
                                              {kFriend}, "d", "t", "e", for_friend))
                  .ok());
  ASSERT_TRUE(run(dp::savedirectory(test_support::test_login_env(), directory, kOwner)).ok());
  // Failures log their steps; the texts of the calls must not come with them.
  backend().script("getcredentials", json::array({{{"mode", "wrong_key"}}}));
  EXPECT_FALSE(run(cp::getcredentials(test_support::test_login_env(), kOwner)).ok());
  backend().script("editcredentials", json::array({{{"mode", "status_error"}}}));
  EXPECT_FALSE(
      run(cp::editcredentials(test_support::test_login_env(), kOwner, added->uid, edited)).ok());
  // The credential text sits in the message of a reply whose credentials are null. The call fails,
  // and an error record that quoted the reply would carry the text into the log.
  backend().script("getcredentials",
                   json::array({{{"mode", "payload_text"},
                                 {"text", R"({"hascredentials":true,"message":")" + edited +
                                              R"(","credentials":null})"}}}));
  EXPECT_FALSE(run(cp::getcredentials(test_support::test_login_env(), kOwner)).ok());
  // With this trigger SQLite refuses each insert into EncryptedPass, so getcredentials fails while
  // storing what it fetched.
  exec_sql(
      "CREATE TRIGGER refuse BEFORE INSERT ON EncryptedPass BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(run(cp::getcredentials(test_support::test_login_env(), kOwner)).ok());
  ASSERT_TRUE(run(dp::readdirectory()).ok());

  // The log writer may write a moment later; wait for the last record.
  for (int i = 0; i < 100 && !capture.any_contains("readdirectory called"); ++i) {
    // At most 100 sleeps of 20 ms, so about two seconds before the wait gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A capture that saw nothing would pass every check in the loop below, so the record of the last
  // command must be there first.
  ASSERT_TRUE(capture.any_contains("readdirectory called")) << "the capture sees the log";
  for (const std::string& secret :
       {first, edited, for_friend, std::string("secret-name-5e3a"), std::string(kOwnerToken)}) {
    EXPECT_FALSE(capture.any_contains(secret)) << secret << " was logged";
  }
}

}  // namespace
}  // namespace vx::testing
