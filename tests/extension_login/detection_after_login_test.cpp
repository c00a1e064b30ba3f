// A login against the fake back end starts one run of the extension
// detector over the user's own profiles.
#include <gtest/gtest.h>

#include <fstream>

#include "extension_link/detector/detector.hpp"
#include "flow_env.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/phone_check.hpp"
#include "flows/login/pin_login.hpp"
#include "support/extension_link_log.hpp"

namespace vx::testing {
namespace {

constexpr const char* kNumber = "+15550177";
constexpr const char* kPass = "2c26b46b68ffc68ff99b453c1d304134";

// Adds nothing to FlowTest but a suite name of its own.
class DetectionAfterLogin : public FlowTest {};

TEST_F(DetectionAfterLogin, APinLoginRunsTheDetectorOverTheUsersProfiles) {
  const auto prefs = test_folder_ / "config" / "google-chrome" / "Default" / "Preferences";
  std::filesystem::create_directories(prefs.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the login can start the detector.
  std::ofstream(prefs)
      << R"({"extensions":{"settings":{"id1":{"manifest":{"name":"Vormilex Browser Utility"}}}}})";
  auto& hooks = test_support::test_login_env();
  // Points the login's hook at the real detector, so that the login itself starts the run and the
  // test never calls it directly.
  hooks.run_browser_extension_detection = [] {
    return extension_detector::run_browser_extension_detection();
  };
  vx::testing::ExtensionLinkLog log;

  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), kNumber)).ok());
  auto login = run(login::userauth(test_support::test_login_env(), kNumber, kPass));
  ASSERT_TRUE(login.ok()) << login.error().text();

  // The login may return before the detector has finished, so its result is waited for, up to 15
  // seconds, before the records are read.
  ASSERT_TRUE(log.wait_for_count("Browser extension found in 1 browser(s)", 1, 15000));
  std::vector<vx::testing::RecordedLog> detector;
  for (auto& s : log.records())
    if (s.file == "src/utils/browser_extension_detector") detector.push_back(s);
  // Guards the front and back calls below, which are undefined on an empty vector. The copy keeps
  // the log's order, so they give the detector's first and last record.
  ASSERT_FALSE(detector.empty());
  EXPECT_EQ(detector.front().message, "User is logged in, starting browser extension detection");
  EXPECT_EQ(detector.back().object, (nlohmann::json{{"total_found", 1}, {"browsers", {"Chrome"}}}));
  EXPECT_EQ(log.count("Found extension in Chrome via preferences"), 1u);
  EXPECT_EQ(log.count("Browser extension detection completed. Found in 1 browser(s)"), 1u);
  // One login, one run.
  EXPECT_EQ(log.count("Starting browser extension detection for 'Vormilex Browser Utility'"), 1u);
  // The login's secrets are in none of the detector's records.
  for (auto& s : detector) {
    EXPECT_EQ(s.message.find(kPass), std::string::npos);
    if (s.object) {
      // Dumping the whole object to text finds the token at any depth, in keys as well as values.
      EXPECT_EQ(s.object->dump().find(login->token), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vx::testing
