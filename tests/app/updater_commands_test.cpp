// The updater's shell commands through the dispatcher: who may call them, and
// what the page gets back. (Install is left to the updater's own tests: here
// it would replace this test program.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app_fixture.hpp"
#include "fakes/update_server/fake_update_server.hpp"
#include "program/run.hpp"
#include "updater/minisign_tool.hpp"
#include "updater/updater.hpp"

namespace vx {
namespace {

using testing::AppFixture;

// Creates a window for each label the tests call from, since the answer depends on the calling
// window. Each test starts without an update key and sets up its own server and key if it needs
// them.
class UpdaterCommandsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    for (const char* label :
         {"main", "splashscreen", "utilitybutton", "utilitybuttonform", "launchwebview"}) {
      shell::WindowConfig c;
      c.label = label;
      c.url = shell::WindowUrl::app("index.html");
      ASSERT_TRUE(app_->create_window(c));
    }
    // A key set in the surrounding environment would make the cases that expect "no update key
    // configured" fail.
    unsetenv("VORMILEX_UPDATE_PUBKEY");
  }
  void TearDown() override {
    // The downloaded update and the environment variables belong to the process, not to the
    // fixture, so they are cleared here before another test can see them.
    updater::discard_downloaded_update();
    for (const char* v : {"VORMILEX_UPDATE_PUBKEY", "VORMILEX_UPDATE_HOST", "VORMILEX_CA_BUNDLE"}) {
      unsetenv(v);
    }
    AppFixture::TearDown();
  }

  // Calls a command without arguments and returns its outcome. The check for an answer is an
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value; the caller
  // goes on with the outcome either way.
  shell::memory::InvokeOutcome call(const std::string& command,
                                    const std::string& window = "main") {
    auto out = app_->invoke(window, command, nlohmann::json::object(), std::chrono::seconds(20));
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
};

TEST_F(UpdaterCommandsTest, OnlyOurWindowsMayAskAndWithoutAKeyNothingIsOffered) {
  // A rejection reaches the page as an object with one member, the error kind as the key and the
  // text as its value.
  const nlohmann::json no_key = {{"InternalError", "no update key configured"}};
  const std::tuple<const char*, const char*, nlohmann::json> cases[] = {
      {"main", "plugin:updater|check", no_key},
      {"splashscreen", "plugin:updater|check", no_key},
      {"utilitybutton", "plugin:updater|check", no_key},
      {"utilitybuttonform", "plugin:updater|check", no_key},
      {"main", "plugin:updater|download", no_key},
      {"main", "plugin:updater|download_and_install", no_key},
      {"main", "plugin:updater|install", {{"InternalError", "no verified update to install"}}},
      {"launchwebview",
       "plugin:updater|check",
       {{"InternalError", "command not allowed for this window"}}},
      {"launchwebview",
       "plugin:updater|download_and_install",
       {{"InternalError", "command not allowed for this window"}}},
  };
  // The "launchwebview" rows show the order of the checks: no key is set for them either, yet the
  // answer is about the window, so the window is judged before the key.
  for (const auto& [window, command, rejection] : cases) {
    auto out = call(command, window);
    EXPECT_FALSE(out.ok) << window << " " << command;
    EXPECT_EQ(out.value, rejection) << window << " " << command;
  }
}

TEST_F(UpdaterCommandsTest, CheckAndDownloadAnswerTheOfferedVersion) {
  using namespace updater_test;
  // Without the minisign tool no signed update can be made. A developer's machine skips the test,
  // while a CI run fails so that the gap is noticed.
  if (!minisign_available()) {
    if (std::getenv("CI")) FAIL() << "minisign is not installed";
    GTEST_SKIP() << "minisign is not installed";
  }
  // mkdtemp writes the directory's final name over the X characters, so the pattern must be a
  // writable array.
  char pattern[] = "/tmp/vx-updater-commands-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "site" / "files");
  vx::testing::FakeUpdateServer server(root / "site");
  ASSERT_TRUE(server.started());
  MinisignKeyPair key(root / "keys");
  ASSERT_TRUE(key.made());
  write_text(root / "site" / "files" / "v", "new program");
  // The file has to exist before it is signed, and the signature before the manifest that carries
  // it is written.
  const std::string sig = key.sign(root / "site" / "files" / "v", "version:2.1.0");
  write_text(root / "site" / "update.json", nlohmann::json({{"version", "2.1.0"},
                                                            {"notes", "Fixes"},
                                                            {"pub_date", "2026-04-20T09:00:00Z"},
                                                            {"url", server.origin() + "/files/v"},
                                                            {"signature", sig}})
                                                .dump());
  // These settings come last because their values, the CA file, the origin and the public key,
  // exist only once the server and the key pair do.
  setenv("VORMILEX_CA_BUNDLE", server.ca_file().c_str(), 1);
  setenv("VORMILEX_UPDATE_HOST", server.origin().c_str(), 1);
  setenv("VORMILEX_UPDATE_PUBKEY", key.key_setting().c_str(), 1);

  auto check = call("plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.value;
  // In semantic versioning a pre-release ranks below its plain release, so 2.1.0 is newer than the
  // running 2.1.0-release.20260402.33 and is offered.
  EXPECT_EQ(check.value, (nlohmann::json{{"body", "Fixes"},
                                         {"currentVersion", "2.1.0-release.20260402.33"},
                                         {"date", "2026-04-20T09:00:00Z"},
                                         {"version", "2.1.0"}}));
  // The call comes from another window than the check did, and the answer names only the version.
  auto download = call("plugin:updater|download", "utilitybuttonform");
  ASSERT_TRUE(download.ok) << download.value;
  EXPECT_EQ(download.value, (nlohmann::json{{"version", "2.1.0"}}));
  updater::discard_downloaded_update();

  // An unreachable manifest is a network error for the page.
  setenv("VORMILEX_UPDATE_HOST", (server.origin() + "/status/404").c_str(), 1);
  // The host setting now leads to a path of the fake server that answers 404, and the status line
  // is passed on in the error text.
  auto missing = call("plugin:updater|check");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(
      missing.value,
      (nlohmann::json{{"NetworkError", "update manifest request failed: status 404 Not Found"}}));

  // Nothing newer: no offer.
  write_text(root / "site" / "update.json",
             nlohmann::json({{"version", "2.1.0-release.20260402.33"},
                             {"url", server.origin() + "/files/v"},
                             {"signature", sig}})
                 .dump());
  // The host points at the site again, where the manifest now names exactly the running version.
  // The answer is then a success with null, not an error.
  setenv("VORMILEX_UPDATE_HOST", server.origin().c_str(), 1);
  auto none = call("plugin:updater|check");
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_TRUE(none.value.is_null());
  // The error_code overload keeps a failed clean-up from throwing and so from failing a test that
  // has passed.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace vx
