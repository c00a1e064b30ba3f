// The updater against the update host stand-in, through the settings, as the
// page commands use it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "updater/update_world.hpp"
#include "updater/updater.hpp"
#include "logger/log_capture.hpp"

namespace vx::updater_test {
namespace {

using logger::testing::LogCapture;
using logger::testing::Output;
using updater::UpdateErrorKind;

// What is compared before and after an install. The inode tells a file renamed into place from one
// rewritten with the same bytes, which content and mode alone could not show.
struct FileIdentity {
  std::string content;
  ino_t inode = 0;
  mode_t mode = 0;
};

FileIdentity identity(const std::filesystem::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  // The mask drops the file type bits and keeps the permission bits: a regular file's 0100751
  // becomes 0751.
  return {read_text(file), st.st_ino, static_cast<mode_t>(st.st_mode & 07777)};
}

// Log records are written in the background, so a text may arrive after the updater call has
// returned. This looks up to 300 times with 10 ms between looks, about 3 seconds, and answers
// false only after that.
bool logged_eventually(const LogCapture& capture, const std::string& needle) {
  for (int i = 0; i < 300; ++i) {
    if (capture.any_contains(needle)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Gives each test its own install folder holding one old executable, and the means to publish a
// signed update for it. The world below it is shared by the suite, so names are kept apart by
// counter_.
class UpdaterEndToEndTest : public UpdateWorld {
 protected:
  void SetUp() override {
    UpdateWorld::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // checked here before going on.
    if (HasFatalFailure() || IsSkipped()) return;
    // The counter is static and grows with each test, so no test meets the install folder of an
    // earlier one. publish_update puts the same number in its file names.
    install_folder_ = root() / ("install-" + std::to_string(++counter_));
    std::filesystem::create_directories(install_folder_);
    executable_ = install_folder_ / "vormilex-desktop";
    write_text(executable_, "#!/bin/sh\necho old program\n");
    // An unusual mode, so keeping it is visible.
    std::filesystem::permissions(executable_, static_cast<std::filesystem::perms>(0751));
  }
  void TearDown() override {
    // The updater itself remembers a downloaded file between calls, as install_update is not told
    // which file to use. Without this, a download left waiting by one test could be installed by
    // the next.
    updater::discard_downloaded_update();
    UpdateWorld::TearDown();
  }

 public:
  // Publishes a signed update file and its manifest; answers the file's bytes.
  std::string publish_update(const std::string& version, const std::string& comment_version,
                             const MinisignKeyPair& signer, const std::string& url_prefix = "",
                             const std::string& url_query = "") {
    const std::string name = "vormilex-" + version + "-" + std::to_string(counter_);
    const std::string bytes = "#!/bin/sh\necho new program " + version + "\n";
    // The signed copy lies in the root, outside the served site folder, so a test can replace the
    // served bytes without touching what was signed.
    write_text(root() / name, bytes);
    // The version in the trusted comment is a separate argument from the one in the manifest, so a
    // test can make the two disagree while the signature itself stays genuine.
    const std::string sig =
        signer.sign(root() / name, "timestamp:1776000000\tversion:" + comment_version);
    publish("files/" + name, bytes);
    // The prefix goes between the origin and the path, which picks the server's behaviour for the
    // file alone: "/hang" gives an address of the form origin/hang/files/name. The manifest is
    // still served normally.
    publish_manifest(version, server().origin() + url_prefix + "/files/" + name + url_query, sig);
    return bytes;
  }

 protected:
  // Checks both places an update can leave traces: the data folder for downloaded or partial
  // files, and the install folder for a second file beside the executable. The same inode also
  // rules out a replacement by an identical copy.
  void expect_nothing_left_and_unchanged(const FileIdentity& before, const char* name) {
    EXPECT_TRUE(update_files_in(data_folder()).empty()) << name << ": an update file was kept";
    EXPECT_EQ(files_in(install_folder_), std::set<std::string>{"vormilex-desktop"}) << name;
    const FileIdentity after = identity(executable_);
    EXPECT_EQ(after.content, before.content) << name;
    EXPECT_EQ(after.inode, before.inode) << name;
    EXPECT_EQ(after.mode, before.mode) << name;
  }

  static inline int counter_ = 0;
  std::filesystem::path install_folder_;
  std::filesystem::path executable_;
};

TEST_F(UpdaterEndToEndTest, NewerVersionIsOfferedDownloadedAndInstalledInPlace) {
  const std::string bytes = publish_update("2.1.0", "2.1.0", key());
  // The check comes back in two layers: the outer result says whether it worked, the inner
  // optional whether there is something newer.
  auto offer = updater::check_for_update(kRunningVersion);
  ASSERT_TRUE(offer) << offer.error().text;
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "2.1.0");
  EXPECT_EQ((*offer)->current_version, kRunningVersion);
  EXPECT_EQ((*offer)->notes, "Fixes and improvements");
  EXPECT_EQ((*offer)->pub_date, "2026-04-20T09:00:00Z");

  // Taken after the check and before the install, so the inode comparison below covers only the
  // install.
  const FileIdentity before = identity(executable_);
  auto installed = updater::download_and_install_update(kRunningVersion, executable_);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(*installed, "2.1.0");
  const FileIdentity after = identity(executable_);
  EXPECT_EQ(after.content, bytes);
  EXPECT_EQ(after.mode, 0751u) << "the executable keeps its mode";
  EXPECT_NE(after.inode, before.inode) << "a new file was renamed into place, not rewritten";
  EXPECT_EQ(files_in(install_folder_), std::set<std::string>{"vormilex-desktop"});
  EXPECT_TRUE(update_files_in(data_folder()).empty());
}

TEST_F(UpdaterEndToEndTest, DownloadThenInstallAreTwoSteps) {
  const std::string bytes = publish_update("2.1.0", "2.1.0", key());
  // An update is already published here, yet install_update must not fetch it: it works only from
  // an earlier download_update.
  auto nothing = updater::install_update(executable_);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind, UpdateErrorKind::NothingToInstall);

  auto downloaded = updater::download_update(kRunningVersion);
  ASSERT_TRUE(downloaded) << downloaded.error().text;
  EXPECT_EQ(update_files_in(data_folder()).size(), 1u)
      << "the verified file waits in the data folder";
  EXPECT_EQ(identity(executable_).content, "#!/bin/sh\necho old program\n");
  auto installed = updater::install_update(executable_);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(identity(executable_).content, bytes);
  EXPECT_TRUE(update_files_in(data_folder()).empty());
  // It was used once.
  EXPECT_EQ(updater::install_update(executable_).error().kind, UpdateErrorKind::NothingToInstall);
}

TEST_F(UpdaterEndToEndTest, NoNewerVersionIsNoOffer) {
  // The same version, a lower last pre-release number (32 against 33) and a lower minor version.
  // None may be offered, and each must still count as a successful check, not as an error.
  for (const char* version : {kRunningVersion, "2.1.0-release.20260402.32", "2.0.0"}) {
    publish_update(version, version, key());
    auto offer = updater::check_for_update(kRunningVersion);
    ASSERT_TRUE(offer) << version << ": " << offer.error().text;
    EXPECT_FALSE(offer->has_value()) << version;
  }
}

TEST_F(UpdaterEndToEndTest, WithoutAKeyEveryCheckAnswersNoKeyConfigured) {
  // A valid update is published first, so the missing key is the only reason left for the refusal.
  publish_update("2.1.0", "2.1.0", key());
  unsetenv("VORMILEX_UPDATE_PUBKEY");
  LogCapture capture;
  auto offer = updater::check_for_update(kRunningVersion);
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error().kind, UpdateErrorKind::NoKeyConfigured);
  EXPECT_EQ(offer.error().text, "no update key configured");
  auto installed = updater::download_and_install_update(kRunningVersion, executable_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, "no update key configured");
  EXPECT_TRUE(logged_eventually(capture, "no update key configured"));
}

// One way for an update to fail. The text need only occur somewhere in the error's text, because
// some messages, such as those of a broken transfer, end in details that vary.
struct Failure {
  const char* name;
  // Gets the fixture as a reference to the base class. publish_update has to be public for this,
  // since a test class may not call a protected non-static member of its base through such a
  // reference.
  std::function<void(UpdaterEndToEndTest&)> arrange;
  UpdateErrorKind kind;
  const char* text;
};

// Runs each failure through the same full download and install. Every case must end with its own
// error kind, leave the folders and the old executable as they were, and put the error in the log.
TEST_F(UpdaterEndToEndTest, FailuresLeaveNothingBehindAndAreLogged) {
  const std::string origin = server().origin();
  const Failure cases[] = {
      {"bad signature",
       [](UpdaterEndToEndTest& t) {
         t.publish_update("2.1.0", "2.1.0", key());
         // Serve other bytes under the signed name.
         auto manifest = read_text(site() / "update.json");
         // The 7 is the length of "/files/", so this is where the file name starts. The name runs
         // from there to the closing quote of the JSON text.
         auto url_start = manifest.find("/files/") + 7;
         auto name = manifest.substr(url_start, manifest.find('"', url_start) - url_start);
         write_text(site() / "files" / name, "#!/bin/sh\necho tampered\n");
       },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"wrong key", [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", other_key()); },
       UpdateErrorKind::KeyIdMismatch, "update signature was made by another key"},
      {"signed for another version",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.0.9", key()); },
       UpdateErrorKind::VersionNotSigned, "does not name version 2.1.0"},
      {"not newer",
       [](UpdaterEndToEndTest& t) { t.publish_update(kRunningVersion, kRunningVersion, key()); },
       UpdateErrorKind::NotNewer, "no newer version"},
      {"file redirected to another host",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", key(), "/redirect"); },
       UpdateErrorKind::DownloadStatus, "update download failed: status 302 Found"},
      {"manifest redirected to another host",
       [origin](UpdaterEndToEndTest& t) {
         t.publish_update("2.1.0", "2.1.0", key());
         // Replaces the plain host that the loop set, so the manifest request itself goes to the
         // redirecting path. Publishing first means a good update exists that must not be reached.
         setenv("VORMILEX_UPDATE_HOST", (origin + "/redirect").c_str(), 1);
       },
       UpdateErrorKind::ManifestStatus, "update manifest request failed: status 302 Found"},
      {"file missing",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", key(), "/status/404"); },
       UpdateErrorKind::DownloadStatus, "update download failed: status 404 Not Found"},
      {"manifest missing",
       [origin](UpdaterEndToEndTest&) {
         setenv("VORMILEX_UPDATE_HOST", (origin + "/status/404").c_str(), 1);
       },
       UpdateErrorKind::ManifestStatus, "update manifest request failed: status 404 Not Found"},
      {"file address on another host",
       [](UpdaterEndToEndTest& t) {
         t.publish_update("2.1.0", "2.1.0", key());
         auto m = read_text(site() / "update.json");
         auto at = m.find("127.0.0.1");
         m.replace(at, 9, "localhost");
         write_text(site() / "update.json", m);
       },
       UpdateErrorKind::AddressNotAllowed, "update file address is not on the update host"},
      {"oversize file",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", key(), "/oversize"); },
       UpdateErrorKind::DownloadTooLarge, "update file is larger than the limit of 1048576 bytes"},
      {"file hangs",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", key(), "/hang"); },
       UpdateErrorKind::DownloadFailed, "update download failed: "},
      {"file stalls mid-body",
       [](UpdaterEndToEndTest& t) { t.publish_update("2.1.0", "2.1.0", key(), "/stall"); },
       UpdateErrorKind::DownloadFailed, "update download failed: "},
      {"manifest hangs",
       [origin](UpdaterEndToEndTest&) {
         setenv("VORMILEX_UPDATE_HOST", (origin + "/hang").c_str(), 1);
       },
       UpdateErrorKind::ManifestUnreachable, "update manifest cannot be fetched: "},
  };
  for (const auto& c : cases) {
    // Cases run in one test and SetUp does not run between them. The host is put back because an
    // earlier case may have changed it, and the manifest is removed so that a case which publishes
    // none cannot use the previous one.
    setenv("VORMILEX_UPDATE_HOST", origin.c_str(), 1);
    std::filesystem::remove(site() / "update.json");
    c.arrange(*this);
    // Taken after arrange and just before the updater runs, so any difference found later was made
    // by the updater.
    const FileIdentity before = identity(executable_);
    LogCapture capture;
    const auto started = std::chrono::steady_clock::now();
    auto installed = updater::download_and_install_update(kRunningVersion, executable_);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().kind, c.kind) << c.name << ": " << installed.error().text;
    EXPECT_NE(installed.error().text.find(c.text), std::string::npos)
        << c.name << ": " << installed.error().text;
    // The configured time-outs are 3 seconds, so 10 leaves room for a slow machine and still
    // catches a transfer that never gives up.
    EXPECT_LT(took, std::chrono::seconds(10)) << c.name << ": the time-out did not end it";
    expect_nothing_left_and_unchanged(before, c.name);
    EXPECT_TRUE(logged_eventually(capture, "updater download failed")) << c.name;
    EXPECT_TRUE(logged_eventually(capture, installed.error().text)) << c.name;
  }
}

TEST_F(UpdaterEndToEndTest, ATransferThatBreaksOffLogsTheFileOriginOnly) {
  // A query can carry an access grant, so its value must not reach the log. The path is held to
  // the same rule, and only the origin may appear.
  const std::string query = "?grant=Zq81vLr0tWx";
  for (const char* prefix : {"/hang", "/stall"}) {
    SCOPED_TRACE(prefix);
    publish_update("2.1.0", "2.1.0", key(), prefix, query);
    // For "/hang" this is "/hang/files/", a part of the address that no log text may hold.
    const std::string path = std::string(prefix) + "/files/";
    LogCapture capture;
    auto installed = updater::download_and_install_update(kRunningVersion, executable_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, UpdateErrorKind::DownloadFailed) << installed.error().text;
    // The origin has to be in the message, in brackets, so a reader still learns which host
    // failed.
    EXPECT_NE(installed.error().text.find("(" + server().origin() + ")"), std::string::npos)
        << installed.error().text;
    // Waits for the record before looking for forbidden text. Looking earlier could pass merely
    // because nothing had been written yet.
    ASSERT_TRUE(logged_eventually(capture, "updater download failed"));
    for (auto output : {Output::Console, Output::CsvFile}) {
      const auto texts = capture.texts(output);
      // An output without records would make the loop below pass without checking anything.
      EXPECT_FALSE(texts.empty()) << static_cast<int>(output);
      for (const auto& text : texts) {
        EXPECT_EQ(text.find("Zq81vLr0tWx"), std::string::npos) << text;
        EXPECT_EQ(text.find(path), std::string::npos) << text;
      }
    }
    EXPECT_FALSE(capture.any_contains("Zq81vLr0tWx"));
  }
}

TEST_F(UpdaterEndToEndTest, AnAnnouncedLengthAboveTheLimitIsRefusedBeforeTheBody) {
  // The time-out is far off, so only the header can end it in time.
  setenv("VORMILEX_TIMEOUT_S", "40", 1);
  publish_update("2.1.0", "2.1.0", key(), "/huge");
  const FileIdentity before = identity(executable_);
  const auto started = std::chrono::steady_clock::now();
  auto installed = updater::download_and_install_update(kRunningVersion, executable_);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UpdateErrorKind::DownloadTooLarge) << installed.error().text;
  EXPECT_EQ(installed.error().text, "update file is larger than the limit of 1048576 bytes");
  // With a 40 second time-out, an updater that waited for the body would go well past 15 seconds,
  // so the bound tells a refusal by the announced length from a time-out.
  EXPECT_LT(took, std::chrono::seconds(15)) << "it waited for a body";
  expect_nothing_left_and_unchanged(before, "announced length");
}

}  // namespace
}  // namespace vx::updater_test
