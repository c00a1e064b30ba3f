// The extension detector on fake profile trees in a temporary HOME.
#include "extension_link/detector/detector.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <fstream>

#include "support/extension_link_log.hpp"
#include "support/temp_home.hpp"

namespace vx::extension_detector {
namespace {

namespace fs = std::filesystem;
using vx::testing::ExtensionLinkLog;

// The tests expect an exact match on this name; another case or a trailing space must not count.
constexpr const char* kName = "Vormilex Browser Utility";
constexpr const char* kDetectorFile = "src/utils/browser_extension_detector";

// One log entry of the detector; object is JSON null when the entry had none.
struct Rec {
  std::string message;
  nlohmann::json object;
  LogLevel level;
};

// Creates missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of the statement, so the text is written out before detection starts.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string manifest(const std::string& name) {
  return nlohmann::json{{"name", name}, {"version", "1.0"}, {"manifest_version", 3}}.dump();
}

// Name and state are pasted in as raw JSON. State "1" therefore becomes the number 1, and a name
// with quotes or backslashes would break the text.
std::string prefs_with(const std::string& name, const std::string& state = "1") {
  return R"({"profile":{"name":"P"},"extensions":{"settings":{"abc":{"state":)" + state +
         R"(,"manifest":{"name":")" + name + R"("}}}}})";
}

void write_xpi(const fs::path& p, const std::string& manifest_text) {
  fs::create_directories(p.parent_path());
  int error = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // The final 0 leaves the buffer with the caller. libzip reads it when zip_close writes the
  // archive, so manifest_text has to stay alive until then.
  zip_source_t* src = zip_source_buffer(z, manifest_text.data(), manifest_text.size(), 0);
  ASSERT_GE(zip_file_add(z, "manifest.json", src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Binding creates the socket file, and closing the descriptor does not remove it, so the path
// remains for the detector to find.
void make_socket(const fs::path& p) {
  fs::create_directories(p.parent_path());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // sun_path is a short fixed array, 108 bytes on Linux. A longer path would be cut, so the
  // temporary home must not lie too deep.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << p;
  close(fd);
}

class Detector : public ::testing::Test {
 protected:
  Detector() : rt_(2, 2) {}
  // Runs before the members are destroyed, so the runtime is shut down while the log and the home
  // folder still exist.
  ~Detector() override { rt_.shutdown(); }

  // The detector looks for the Chromium browsers under this folder. Chrome and Brave keep their
  // files in a Default profile, Opera directly in opera, as the expected records below show.
  fs::path config() const { return home_.root() / "config"; }
  fs::path chrome() const { return config() / "google-chrome" / "Default"; }
  fs::path brave() const { return config() / "BraveSoftware" / "Brave-Browser" / "Default"; }
  fs::path firefox() const { return home_.root() / ".mozilla" / "firefox"; }

  DetectionSummary detect() { return rt_.block_on(detect_browser_extensions(rt_)); }

  // Entries for the console or standard error are left out, so the exact sequences in the tests
  // cover just the remaining ones. The list is built anew on each call and so follows
  // log_.clear().
  std::vector<Rec> records() const {
    std::vector<Rec> out;
    for (auto& s : log_.records()) {
      if ((s.console || s.standard_error) || s.file != kDetectorFile) continue;
      out.push_back({s.message, s.object.value_or(nlohmann::json()), s.level});
    }
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& r : records()) out.push_back(r.message);
    return out;
  }
  // The records of one browser, from its "Checking" record to the next one.
  std::vector<std::string> browser_messages(const std::string& browser) const {
    std::vector<std::string> out;
    bool in = false;
    for (auto& m : messages()) {
      if (m.starts_with("Checking ")) in = m == "Checking " + browser + " for extension";
      // The browser checked last has no "Checking" record after it; the closing record ends its
      // part.
      if (m.starts_with("Browser extension detection completed")) in = false;
      if (in) out.push_back(m);
    }
    return out;
  }
  // Returns a copy of the first entry with exactly this message; records() is a temporary list, so
  // a pointer into it would not last.
  std::optional<Rec> find(const std::string& message) const {
    for (auto& r : records())
      if (r.message == message) return r;
    return std::nullopt;
  }
  bool has_prefix(const std::string& prefix) const {
    for (auto& m : messages())
      if (m.starts_with(prefix)) return true;
    return false;
  }

  // Member order matters: the home folder is set up before the runtime and the log, and is taken
  // down after them.
  test_support::TempHome home_;
  Runtime rt_;
  vx::testing::ExtensionLinkLog log_;
};

TEST_F(Detector, NoBrowserInstalled) {
  auto summary = detect();
  EXPECT_EQ(summary.found_count, 0u);
  EXPECT_EQ(summary.browsers_checked, 5u);
  const auto c = config().string();
  // The course for a browser without files: preferences first, then the folder scan, then the
  // verdict. A missing file or folder is recorded as such and is no failure.
  EXPECT_EQ(browser_messages("Chrome"),
            (std::vector<std::string>{
                "Checking Chrome for extension",
                "Preferences file does not exist: " + c + "/google-chrome/Default/Preferences",
                "Extension not found in Chrome preferences, trying directory scan",
                "Extensions directory does not exist: " + c + "/google-chrome/Default/Extensions",
                "Extension not found in Chrome"}));
  EXPECT_EQ(
      browser_messages("Opera"),
      (std::vector<std::string>{"Checking Opera for extension",
                                "Preferences file does not exist: " + c + "/opera/Preferences",
                                "Extension not found in Opera preferences, trying directory scan",
                                "Extensions directory does not exist: " + c + "/opera/Extensions",
                                "Extension not found in Opera"}));
  // Without profiles.ini there is no profile to scan, so the record names the firefox folder
  // itself.
  const auto f = firefox().string();
  EXPECT_EQ(browser_messages("Firefox"),
            (std::vector<std::string>{
                "Checking Firefox for extension",
                "Preferences file does not exist: " + f + "/profiles.ini",
                "Extension not found in Firefox preferences, trying directory scan",
                "Extensions directory does not exist: " + f, "Extension not found in Firefox"}));
  auto first = records().front();
  EXPECT_EQ(first.message, "Starting browser extension detection for 'Vormilex Browser Utility'");
  auto checking = find("Checking Edge for extension");
  ASSERT_TRUE(checking);
  EXPECT_EQ(checking->object, (nlohmann::json{{"browser", "Edge"}}));
  EXPECT_EQ(find("Extension not found in Edge preferences, trying directory scan")->object,
            (nlohmann::json{{"browser", "Edge"}, {"method", "fallback"}}));
  auto closing = records().back();
  EXPECT_EQ(closing.message, "Browser extension detection completed. Found in 0 browser(s)");
  EXPECT_EQ(closing.object, (nlohmann::json{{"total_found", 0}, {"browsers_checked", 5}}));
}

TEST_F(Detector, WithoutHomeNoBrowserHasARoot) {
  // With no home there are no paths to try, yet all five browsers still go through both steps and
  // end as not found.
  unsetenv("HOME");
  detect();
  for (const char* b : {"Chrome", "Edge", "Firefox", "Brave", "Opera"}) {
    const std::string n = b;
    EXPECT_EQ(browser_messages(n),
              (std::vector<std::string>{
                  "Checking " + n + " for extension", "No preferences path found for " + n,
                  "Extension not found in " + n + " preferences, trying directory scan",
                  "No extensions directory found for " + n, "Extension not found in " + n}))
        << n;
  }
  // A relative HOME is treated like a missing one. The log is cleared so that the record found
  // next comes from this run.
  setenv("HOME", "relative/home", 1);
  log_.clear();
  detect();
  EXPECT_TRUE(find("No preferences path found for Chrome"));
}

TEST_F(Detector, ChromiumPreferencesTable) {
  struct Case {
    const char* label;
    std::string text;
    enum { ViaPreferences, NotInPreferences, Failed } outcome;
    // Set for the Failed cases. In {"extensions":null} the word null covers columns 15 to 18, so
    // the parser reports column 18; in "{} {}" the second value starts at column 4. Bytes that are
    // not UTF-8 fail while reading, before the JSON is parsed.
    std::string error = {};
  } cases[] = {
      {"match", prefs_with(kName), Case::ViaPreferences},
      {"disabled still counts", prefs_with(kName, "0"), Case::ViaPreferences},
      {"other case", prefs_with("vormilex browser utility"), Case::NotInPreferences},
      {"trailing space", prefs_with(std::string(kName) + " "), Case::NotInPreferences},
      {"no extensions", R"({"browser":{}})", Case::NotInPreferences},
      {"no settings", R"({"extensions":{"ui":{}}})", Case::NotInPreferences},
      {"entry not an object", R"({"extensions":{"settings":{"abc":5}}})", Case::NotInPreferences},
      {"extensions null", R"({"extensions":null})", Case::Failed,
       "Internal error: Failed to parse preferences JSON: invalid type: null, expected struct "
       "ChromeExtensions at line 1 column 18"},
      {"second value", "{} {}", Case::Failed,
       "Internal error: Failed to parse preferences JSON: trailing characters at line 1 column 4"},
      {"not utf-8", "{\"a\":\"\xff\"}", Case::Failed,
       "Internal error: Failed to read preferences file: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    log_.clear();
    // Replaces the previous case's file, and the cleared log leaves each case with its own
    // records.
    write_file(chrome() / "Preferences", c.text);
    auto summary = detect();
    auto seq = browser_messages("Chrome");
    switch (c.outcome) {
      case Case::ViaPreferences:
        EXPECT_EQ(seq, (std::vector<std::string>{"Checking Chrome for extension",
                                                 "Found extension in Chrome via preferences"}))
            << c.label;
        EXPECT_EQ(find("Found extension in Chrome via preferences")->object,
                  (nlohmann::json{{"browser", "Chrome"}, {"method", "preferences"}}));
        EXPECT_EQ(summary.found_browsers, std::vector<std::string>{"Chrome"}) << c.label;
        break;
      case Case::NotInPreferences:
        ASSERT_GE(seq.size(), 2u) << c.label;
        // Directly after "Checking", so no failure was recorded: valid JSON without the extension
        // is an ordinary miss.
        EXPECT_EQ(seq[1], "Extension not found in Chrome preferences, trying directory scan")
            << c.label;
        EXPECT_EQ(summary.found_count, 0u) << c.label;
        break;
      case Case::Failed: {
        // A failed preferences step is a warning and must not end the check; the directory record
        // further down shows that the scan ran.
        auto r =
            find("Preferences detection failed for Chrome: " + c.error + ", trying directory scan");
        ASSERT_TRUE(r) << c.label << ": " << ::testing::PrintToString(seq);
        EXPECT_EQ(r->level, LogLevel::Warning);
        EXPECT_EQ(r->object, (nlohmann::json{{"browser", "Chrome"}, {"error", c.error}}));
        EXPECT_TRUE(has_prefix("Extensions directory does not exist: ")) << c.label;
        break;
      }
    }
  }
}

// The scan goes two folders down, extension and then version, and reads manifest.json there.
TEST_F(Detector, ManifestScanTable) {
  // No preferences file: every case goes to the folder scan.
  const fs::path ext = chrome() / "Extensions";
  struct Item {
    std::string relative;  // under Extensions
    std::string text;
  };
  struct Case {
    const char* label;
    std::vector<Item> items;
    bool found;
    // Expected errors from manifests that do not parse. In "{not json" the n at column 2 stands
    // where a key should begin; in the text with two names, the second key ends at column 18.
    std::vector<std::string> r13_errors;
  } cases[] = {
      {"match", {{"aaa/1.0/manifest.json", manifest(kName)}}, true, {}},
      {"file beside folders and a version without manifest",
       {{"readme.txt", "x"},
        {"bbb/2.0/other.txt", "x"},
        {"aaa/1.0/manifest.json", manifest(kName)}},
       true,
       {}},
      {"other name", {{"aaa/1.0/manifest.json", manifest("Other")}}, false, {}},
      {"bad manifest only",
       {{"aaa/1.0/manifest.json", "{not json"}},
       false,
       {"Internal error: Failed to parse manifest JSON: key must be a string at line 1 column 2"}},
      {"name twice",
       {{"aaa/1.0/manifest.json", R"({"name":"a","name":"b"})"}},
       false,
       {"Internal error: Failed to parse manifest JSON: duplicate field `name` at line 1 column "
        "18"}},
  };
  for (const auto& c : cases) {
    log_.clear();
    // Without this a good manifest from an earlier case would be found again.
    fs::remove_all(ext);
    for (auto& item : c.items) write_file(ext / item.relative, item.text);
    auto summary = detect();
    EXPECT_EQ(summary.found_count, c.found ? 1u : 0u) << c.label;
    EXPECT_EQ(static_cast<bool>(find("Found extension in Chrome via directory scan")), c.found)
        << c.label;
    std::vector<std::string> r13;
    for (auto& r : records())
      if (r.message.starts_with("Failed to parse manifest at ")) r13.push_back(r.object["error"]);
    EXPECT_EQ(r13, c.r13_errors) << c.label;
    if (!c.found) {
      EXPECT_TRUE(find("Extension not found in Chrome")) << c.label;
    }
  }

  // A bad manifest does not stop the scan; a later good one is found.
  log_.clear();
  fs::remove_all(ext);
  // The checks hold in either scan order. If aaa is read first, its failure is recorded before the
  // match; if bbb is first, the scan must stop there and leave aaa unread.
  write_file(ext / "aaa/1.0/manifest.json", "[1,2]");
  write_file(ext / "bbb/1.0/manifest.json", manifest(kName));
  detect();
  EXPECT_TRUE(find("Found extension in Chrome via directory scan"));
  auto all = messages();
  auto found_at = std::find(all.begin(), all.end(), "Found extension in Chrome via directory scan");
  for (auto it = found_at; it != all.end(); ++it)
    EXPECT_FALSE(it->starts_with("Failed to parse manifest at ")) << "read after the match";
}

TEST_F(Detector, ReadFailuresEndInRecords) {
  // Preferences is a folder; Extensions is a file.
  fs::create_directories(chrome() / "Preferences");
  write_file(chrome() / "Extensions", "not a folder");
  // Brave: a socket where Preferences belongs; a folder named manifest.json.
  make_socket(brave() / "Preferences");
  // Linux opens a folder for reading but refuses to read from it, which gives the "Is a directory"
  // text expected below.
  fs::create_directories(brave() / "Extensions/aaa/1.0/manifest.json");
  auto summary = detect();
  EXPECT_EQ(summary.browsers_checked, 5u);
  EXPECT_EQ(summary.found_count, 0u);
  const std::string read_error = "Internal error: Failed to read preferences file: Is a directory";
  EXPECT_TRUE(
      find("Preferences detection failed for Chrome: " + read_error + ", trying directory scan"));
  const std::string scan_error =
      "Internal error: Failed to read extensions directory: Not a directory";
  auto r16 = find("Directory scan failed for Chrome: " + scan_error);
  ASSERT_TRUE(r16) << ::testing::PrintToString(messages());
  EXPECT_EQ(r16->level, LogLevel::Warning);
  EXPECT_EQ(r16->object, (nlohmann::json{{"browser", "Chrome"}, {"error", scan_error}}));
  // The scan error is recorded twice, by the scan step and again as the outcome for the browser.
  // It takes the place of "Extension not found", which stands for a completed search.
  auto r17 = find("Failed to detect extension in Chrome: " + scan_error);
  ASSERT_TRUE(r17);
  EXPECT_EQ(r17->object, (nlohmann::json{{"browser", "Chrome"}, {"error", scan_error}}));
  EXPECT_FALSE(find("Extension not found in Chrome"));

  const auto socket_path = (brave() / "Preferences").string();
  // A socket file cannot be opened like a regular file, and this is recorded as a lock. The folder
  // in Chrome's place could be opened, and failed on reading.
  auto r7 = find("Preferences file is locked (browser may be running): " + socket_path);
  ASSERT_TRUE(r7);
  EXPECT_EQ(r7->object, (nlohmann::json{{"path", socket_path}}));
  const auto manifest_path = (brave() / "Extensions/aaa/1.0/manifest.json").string();
  // One unreadable manifest does not fail the scan, so Brave ends as not found rather than as
  // failed.
  auto r13 = find("Failed to parse manifest at " + manifest_path +
                  ": Internal error: Failed to read manifest file: Is a directory");
  ASSERT_TRUE(r13);
  EXPECT_TRUE(find("Extension not found in Brave"));
  // The browsers after the failed one were still checked.
  EXPECT_TRUE(find("Checking Opera for extension"));
}

TEST_F(Detector, FirefoxLayouts) {
  const fs::path root = firefox();
  // Gives {"addons":[{"defaultLocale":{"name":...}}]}; the additional pair of braces makes addons
  // a list.
  const std::string addon_list =
      nlohmann::json{{"addons", {{{"defaultLocale", {{"name", kName}}}}}}}.dump();
  struct Case {
    const char* label;
    // Runs in the loop after the old tree is removed. The lambdas hold references to root,
    // elsewhere and addon_list, which outlive the table.
    std::function<void()> build;
    const char* expected;  // the record that ends Firefox's check
  };
  // Lies outside the firefox folder, so just the Path entry can lead there, and the loop has to
  // remove it separately.
  const fs::path elsewhere = home_.root() / "elsewhere" / "abs.profile";
  std::vector<Case> cases = {
      {"relative profile from profiles.ini",
       [&] {
         write_file(root / "profiles.ini",
                    "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                    "IsRelative=1\nPath=ab12.default\n");
         write_file(root / "ab12.default/extensions.json", addon_list);
       },
       "Found extension in Firefox via preferences"},
      {"absolute profile, second in the list",
       [&] {
         write_file(root / "profiles.ini",
                    "[Profile0]\nIsRelative=1\nPath=empty.default\n\n[Profile1]\nIsRelative=0\n"
                    "Path=" +
                        elsewhere.string() + "\n");
         // An empty list in the first profile is a miss, and the search has to go on to the
         // second.
         write_file(root / "empty.default/extensions.json", R"({"addons":[]})");
         write_file(elsewhere / "extensions.json", addon_list);
       },
       "Found extension in Firefox via preferences"},
      {"no profiles.ini: folders with extensions.json",
       [&] { write_file(root / "x1.default/extensions.json", addon_list); },
       "Found extension in Firefox via preferences"},
      {"an .xpi archive",
       [&] {
         write_file(root / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
         // This text is valid JSON with the wrong type for addons, so the list yields nothing and
         // the archive has to be found by the scan.
         write_file(root / "p/extensions.json", R"({"addons":"not a list"})");
         write_xpi(root / "p/extensions/vormilex@kastorvin.xpi", manifest(kName));
       },
       "Found extension in Firefox via directory scan"},
      {"an unpacked folder",
       [&] {
         write_file(root / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
         write_file(root / "p/extensions.json", "null");
         // A broken archive next to the right folder must not stop the scan.
         write_file(root / "p/extensions/other.xpi", "not a zip");
         write_file(root / "p/extensions/vormilex@kastorvin/manifest.json", manifest(kName));
       },
       "Found extension in Firefox via directory scan"},
      {"truncated list, nothing installed",
       [&] {
         write_file(root / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
         write_file(root / "p/extensions.json", R"({"addons":[)");
       },
       "Extension not found in Firefox"},
  };
  for (auto& c : cases) {
    log_.clear();
    fs::remove_all(root);
    fs::remove_all(home_.root() / "elsewhere");
    c.build();
    detect();
    auto seq = browser_messages("Firefox");
    ASSERT_FALSE(seq.empty()) << c.label;
    EXPECT_EQ(seq.back(), c.expected) << c.label << ": " << ::testing::PrintToString(seq);
  }
  // The last case's list failed to parse, and its missing folder is named.
  EXPECT_TRUE(has_prefix(
      "Preferences detection failed for Firefox: Internal error: Failed to parse Firefox "
      "extensions JSON: EOF while parsing a list"));
  // With a profile known, the missing folder is that profile's extensions, not the firefox folder
  // as in NoBrowserInstalled.
  EXPECT_TRUE(find("Extensions directory does not exist: " + (root / "p/extensions").string()));
}

TEST_F(Detector, FoundInTwoBrowsers) {
  write_file(chrome() / "Preferences", prefs_with(kName));
  // Brave has no Preferences file, so it is found by the scan and Chrome by its preferences; both
  // ways count towards the same total.
  write_file(brave() / "Extensions/id/1/manifest.json", manifest(kName));
  auto summary = detect();
  EXPECT_EQ(summary.found_browsers, (std::vector<std::string>{"Chrome", "Brave"}));
  auto closing = find("Browser extension detection completed. Found in 2 browser(s)");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->object, (nlohmann::json{{"total_found", 2}, {"browsers_checked", 5}}));

  log_.clear();
  // A row with an empty token counts as logged in; what matters is that a token is present.
  AppDataReader logged_in = []() -> Task<AppResult<std::optional<AppData>>> {
    AppData row;
    row.token = "";
    co_return std::optional<AppData>(row);
  };
  rt_.block_on(run_browser_extension_detection(rt_, logged_in));
  auto all = messages();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front(), "User is logged in, starting browser extension detection");
  EXPECT_EQ(all.back(), "Browser extension found in 2 browser(s)");
  EXPECT_EQ(records().back().object,
            (nlohmann::json{{"total_found", 2}, {"browsers", {"Chrome", "Brave"}}}));
}

TEST_F(Detector, TheLoginCheck) {
  struct Case {
    const char* label;
    AppDataReader reader;
    // One entry means the whole log must be that record; two give the first and the last.
    std::vector<std::string> expected_edges;  // first and last record
  };
  // The inner lambda is a coroutine and reads token through its closure, so the reader must live
  // until the task ends. The cases vector keeps it alive during block_on.
  auto row_with = [](std::optional<std::string> token) {
    return AppDataReader([token]() -> Task<AppResult<std::optional<AppData>>> {
      AppData row;
      row.token = token;
      co_return std::optional<AppData>(row);
    });
  };
  std::vector<Case> cases = {
      {"no token",
       row_with(std::nullopt),
       {"User not logged in, skipping browser extension detection"}},
      {"no row",
       []() -> Task<AppResult<std::optional<AppData>>> { co_return std::optional<AppData>(); },
       {"User not logged in, skipping browser extension detection"}},
      {"read fails",
       []() -> Task<AppResult<std::optional<AppData>>> {
         // A failed read is handled as not logged in, so the run ends without a detection.
         co_return err(AppError::database("disk I/O error"));
       },
       {"User not logged in, skipping browser extension detection"}},
      {"empty token",
       row_with(""),
       {"User is logged in, starting browser extension detection",
        "Browser extension not found in any browser"}},
  };
  for (auto& c : cases) {
    log_.clear();
    rt_.block_on(run_browser_extension_detection(rt_, c.reader));
    auto all = messages();
    ASSERT_FALSE(all.empty()) << c.label;
    if (c.expected_edges.size() == 1) {
      EXPECT_EQ(all, c.expected_edges) << c.label;
    } else {
      EXPECT_EQ(all.front(), c.expected_edges[0]) << c.label;
      EXPECT_EQ(all.back(), c.expected_edges[1]) << c.label;
      // The "not found" summary carries no JSON object, unlike the one that lists browsers.
      EXPECT_FALSE(records().back().object.is_object()) << c.label;
    }
  }
}

}  // namespace
}  // namespace vx::extension_detector
