// Downloads that our pages start: their names, and where the Linux shell
// saves them (the download folder, never over a file already there).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/shell/download_names.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/shell_runs.hpp"
#include "support/standin_assets.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The name rules are checked first as plain functions, then file reservation on a real folder, and
// last whole downloads started by a script in a window. For the last part the fixture points HOME
// and XDG_CONFIG_HOME into a temporary folder before it makes the app. A click only starts a
// download, so the page tests poll for the file's content or wait a fixed time. They look at the
// folder again after the run has ended.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // A file that can't be opened reads as empty text, the same as an empty file; callers that care
  // must check that it exists.
  s << in.rdbuf();
  return s.str();
}

fs::path temp_folder(const char* tag) {
  // mkdtemp writes the final name over the X's in this buffer, so the pattern has to be a
  // modifiable string.
  std::string pattern =
      (fs::temp_directory_path() / (std::string("vx-") + tag + "-XXXXXX")).string();
  return fs::path(mkdtemp(pattern.data()));
}

TEST(DownloadNames, SuggestedNamesBecomePlainFileNames) {
  // Only the part after the last slash or backslash counts, then control characters and leading
  // dots go: `../../.bashrc` becomes `.bashrc`, then `bashrc`. When nothing is left, as with `..`,
  // the name is `download`.
  const std::pair<const char*, const char*> cases[] = {
      {"vormilex_template_for_bulk_import_2026_01_01T10_00_00_000Z.xlsx",
       "vormilex_template_for_bulk_import_2026_01_01T10_00_00_000Z.xlsx"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\report.xlsx", "report.xlsx"},
      {"line\nbreak\t.xlsx", "linebreak.xlsx"},
      {"..", "download"},
      {"", "download"},
      {"...hidden", "hidden"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(download_base_name(in), out) << in;
}

TEST(DownloadNames, NumberedCandidatesKeepTheExtension) {
  // Number 0 stands for the name as it is. Higher numbers go before the last dot only, so
  // `report.tar.gz` splits into `report.tar` and `.gz`; without a dot the number goes at the end.
  EXPECT_EQ(numbered_name("report.xlsx", 0), "report.xlsx");
  EXPECT_EQ(numbered_name("report.xlsx", 1), "report (1).xlsx");
  EXPECT_EQ(numbered_name("report.tar.gz", 2), "report.tar (2).gz");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
}

TEST(DownloadNames, AReservedFileNeverReplacesOneThatIsThere) {
  const fs::path folder = temp_folder("download-names");
  std::ofstream(folder / "report.xlsx") << "older";
  // A link at the next name counts as taken and is not followed.
  fs::create_symlink("/etc/passwd", folder / "report (1).xlsx");
  // Candidate 0 is taken by the older file and candidate 1 by the link, so number 2 is the first
  // free one.
  auto first = reserve_download_file(folder, "report.xlsx");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename(), "report (2).xlsx");
  EXPECT_EQ(read_file(folder / "report.xlsx"), "older");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  // The reservation creates the file itself, empty and readable by its owner only, before any
  // content arrives.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // Nothing was written to the first file, yet its name is taken: the empty file alone holds the
  // place, so the next call moves on to 3.
  auto second = reserve_download_file(folder, "report.xlsx");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "report (3).xlsx");
  EXPECT_FALSE(reserve_download_file(folder / "missing", "report.xlsx"));
  fs::remove_all(folder);
}

class ShellDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) VX_MISSING_COMPONENT("no display");
    root_ = temp_folder("shell-downloads");
    fs::create_directories(root_ / "home" / "Downloads");
    fs::create_directories(root_ / "config");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (root_ / "home").c_str(), 1);
    // The fresh config folder holds no user-dirs.dirs, so the desktop settings of whoever runs the
    // tests can't send downloads elsewhere.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    LinuxAppOptions o;
    o.report = vx::shell_log_reporter();  // the shell's records, as in the program
    o.info.identifier = unique_app_id("downloads");
    o.single_instance = false;
    o.assets = standin_assets();
    app_ = make_linux_app(std::move(o));
  }
  void TearDown() override {
    // The app goes first, while the environment and the folders it was made with are still in
    // place.
    app_.reset();
    setenv("HOME", saved_home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  fs::path downloads() const { return root_ / "home" / "Downloads"; }

  fs::path root_;
  std::string saved_home_;
  AppPtr app_;
};

// What the import does: a workbook made in the page, saved through a link.
constexpr const char* kDownload = R"(
  const blob = new Blob([arguments_text], {type: 'application/octet-stream'});
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = '../outside/vx_failed_entries.xlsx';
  document.body.appendChild(a);
  a.click();
  a.remove();
  return true;)";

bool wait_for_content(const fs::path& file, const std::string& content) {
  // 400 tries with 25 ms between them give a download about ten seconds to finish.
  for (int i = 0; i < 400; ++i) {
    std::error_code ec;
    // The full content is compared because the file may exist empty or half written before the
    // download ends.
    if (fs::exists(file, ec) && read_file(file) == content) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

TEST_F(ShellDownloadTest, PageDownloadsLandInTheDownloadFolderUnderFreshNames) {
  // This file takes the plain name, so the two downloads have to end up as (1) and (2).
  std::ofstream(downloads() / "vx_failed_entries.xlsx") << "kept";
  run_with(
      *app_,
      [&](App& app) {
        auto w = app.create_window(page_window("main", "index.html"));
        // A failed ASSERT leaves only this lambda; the checks after run_with still run.
        ASSERT_TRUE(w) << w.error().message;
        for (int i = 0; i < 200; ++i) {
          auto r = (*w)->eval_with_result(
              "return document.readyState === 'complete' && !!document.body.dataset.page;");
          if (r && *r == true) break;
          std::this_thread::sleep_for(25ms);
        }
        for (const char* text : {"first workbook", "second workbook"}) {
          // The download script reads `arguments_text`, so its definition has to come first in the
          // same script.
          std::string script = std::string("const arguments_text = '") + text + "';" + kDownload;
          auto r = (*w)->eval_with_result(script);
          ASSERT_TRUE(r) << r.error().message;
          const std::string name = std::string(text) == "first workbook"
                                       ? "vx_failed_entries (1).xlsx"
                                       : "vx_failed_entries (2).xlsx";
          // Waiting here before the next click keeps the numbering certain: the first file is
          // there when the second name is chosen.
          EXPECT_TRUE(wait_for_content(downloads() / name, text)) << name;
        }
      },
      "test_shell_linux");
  EXPECT_EQ(read_file(downloads() / "vx_failed_entries.xlsx"), "kept");
  // The page asked for `../outside/vx_failed_entries.xlsx`; had the folder part been followed from
  // Downloads, it would have led to this path.
  EXPECT_FALSE(fs::exists(root_ / "home" / "outside"));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(downloads()))
    names.insert(e.path().filename().string());
  // Comparing the whole listing also catches leftovers such as partial files or a third copy.
  EXPECT_EQ(names, (std::set<std::string>{"vx_failed_entries.xlsx", "vx_failed_entries (1).xlsx",
                                          "vx_failed_entries (2).xlsx"}));
}

TEST_F(ShellDownloadTest, DownloadsOfOutsidePagesAreRefused) {
  run_with(
      *app_,
      [&](App& app) {
        WindowConfig outside = page_window("launchwebview", "", false);
        // A blank external address counts as an outside page and needs no network.
        outside.url = WindowUrl::external("about:blank");
        auto w = app.create_window(outside);
        ASSERT_TRUE(w) << w.error().message;
        for (int i = 0; i < 200; ++i) {
          auto r = (*w)->eval_with_result("return document.readyState === 'complete';");
          if (r && *r == true) break;
          std::this_thread::sleep_for(25ms);
        }
        auto r = (*w)->eval_with_result(std::string("const arguments_text = 'from a site';") +
                                        kDownload);
        // The script returns true once it has clicked, whether or not the download is let through,
        // so this shows only that it ran.
        ASSERT_TRUE(r) << r.error().message;
        // A file that must not appear can't be polled for, so the test gives a wrongly allowed
        // download 1.5 seconds to show up.
        std::this_thread::sleep_for(1500ms);
      },
      "test_shell_linux");
  EXPECT_TRUE(fs::is_empty(downloads()));
  EXPECT_FALSE(fs::exists(root_ / "home" / "outside"));
}

}  // namespace
