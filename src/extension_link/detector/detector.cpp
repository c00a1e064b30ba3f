/*
 * Looks for an extension by its manifest name in the profiles of several browsers and logs what it
 * finds. A run passes the login check, then goes through detect_browser_extensions to
 * detect_extension_in_browser for one browser after another. That asks check_preferences first and
 * falls back to scan_extensions_directory, which hands its manifest candidates to check_manifest.
 * A failure in one browser is logged and does not stop the others. The steps share no state but
 * the log; results travel back as Detection values.
 */
#include "extension_link/detector/detector.hpp"

#include <algorithm>
#include <system_error>

#include "storage/db_crud/db_crud.hpp"
#include "extension_link/detector/detector_log_file.hpp"
#include "extension_link/detector/profile_files.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "records/structs/browser_profile.hpp"

namespace vx::extension_detector {

namespace fs = std::filesystem;

namespace {

AppError failure(std::string message) { return AppError::internal(std::move(message)); }

nlohmann::json browser_object(BrowserKind kind) {
  return nlohmann::json{{"browser", display_name(kind)}};
}

nlohmann::json path_object(const fs::path& path) {
  return nlohmann::json{{"path", path_text(path)}};
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;  // follows links; any failure counts as absent
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) && !ec;
}

// The comparison is exact, case included. The type tests come first because get_ref throws on a
// value that is not a string; a holder of another shape is simply no match.
bool name_matches(const nlohmann::json& holder) {
  if (!holder.is_object()) return false;
  auto name = holder.find("name");
  return name != holder.end() && name->is_string() &&
         name->get_ref<const std::string&>() == kExtensionName;
}

// A read's outcome as the blocking pool hands it back (which needs a value
// that can be made empty).
struct FileText {
  bool ok = false;
  std::string text;  // the content, or the error text
};

// Flattens the result into one text and a flag; read_text and read_xpi turn it back into a Result
// after the await.
FileText as_file_text(Result<std::string, std::string> r) {
  if (r) return {true, std::move(*r)};
  return {false, std::move(r).error()};
}

// The text of a file, read on the blocking pool.
Task<Result<std::string, std::string>> read_text(Runtime& rt, fs::path path) {
  // The path is moved into the job, so the job owns what it reads and does not depend on the
  // coroutine's parameter.
  auto work = [path = std::move(path)] { return as_file_text(read_text_file(path)); };
  auto got = co_await run_blocking(rt, std::move(work));
  if (!got.ok) co_return err(std::move(got.text));
  co_return std::move(got.text);
}

Task<Result<std::string, std::string>> read_xpi(Runtime& rt, fs::path path) {
  auto work = [path = std::move(path)] { return as_file_text(read_xpi_manifest(path)); };
  auto got = co_await run_blocking(rt, std::move(work));
  if (!got.ok) co_return err(std::move(got.text));
  co_return std::move(got.text);
}

// Steps 2 to 6 of the preferences check for one file.
Task<Detection> check_one_preferences_file(Runtime& rt, BrowserKind kind, fs::path path) {
  // Existence is tested before the lock, because is_file_locked also returns true for a missing
  // file and the log would then give the wrong reason.
  if (!path_exists(path)) {
    log_record("Preferences file does not exist: " + path_text(path), LogLevel::Info,
               path_object(path), kDetectorLogFile);
    co_return false;
  }
  // A file that cannot be opened gives "not found" and not a failure, so for a single-file browser
  // detect_extension_in_browser logs an ordinary miss and goes on to the folder scan.
  if (is_file_locked(path)) {
    log_record("Preferences file is locked (browser may be running): " + path_text(path),
               LogLevel::Info, path_object(path), kDetectorLogFile);
    co_return false;
  }
  // Picks both the wording of the errors and the format expected below: Chromium settings keyed by
  // extension id, or Firefox's list of add-ons.
  const bool chromium = is_chromium(kind);
  auto text = co_await read_text(rt, path);
  if (!text) {
    co_return err(failure((chromium ? "Failed to read preferences file: "
                                    : "Failed to read Firefox extensions file: ") +
                          text.error()));
  }
  if (chromium) {
    auto prefs = read_chrome_preferences(*text);
    if (!prefs) co_return err(failure("Failed to parse preferences JSON: " + prefs.error()));
    // The id is not compared, only the name inside the entry's manifest. An entry without a
    // manifest is passed over.
    for (auto& [id, entry] : prefs->extensions.value.settings.value.value.items()) {
      (void)id;
      if (!entry.is_object()) continue;
      auto manifest = entry.find("manifest");
      if (manifest != entry.end() && name_matches(*manifest)) co_return true;
    }
    co_return false;
  }
  auto list = read_json_value(*text);
  if (!list) co_return err(failure("Failed to parse Firefox extensions JSON: " + list.error()));
  // Text that is not JSON is a failure, but valid JSON without an "addons" array only means that
  // nothing was found.
  if (!list->is_object()) co_return false;
  auto addons = list->find("addons");
  if (addons == list->end() || !addons->is_array()) co_return false;
  for (auto& addon : *addons) {
    if (!addon.is_object()) continue;
    auto locale = addon.find("defaultLocale");
    if (locale != addon.end() && name_matches(*locale)) co_return true;
  }
  co_return false;
}

// Found when any part finds it; else the first failure; else not found.
struct Combined {
  // Gathers the outcomes of several profiles. Failure, false, true gives found; failure, false
  // gives that failure; false, false gives not found, as does adding nothing.
  bool found = false;
  std::optional<AppError> first_failure;
  void add(Detection d) {
    if (d && *d) found = true;
    // Only the first failure is kept; later ones are dropped here without a log record.
    if (!d && !first_failure) first_failure = std::move(d).error();
  }
  // found is tested first, so a match in one profile outweighs a failure in another.
  Detection result() const {
    if (found) return true;
    if (first_failure) return err(*first_failure);
    return false;
  }
};

// One manifest candidate of a scan: a match ends it; a failure is logged.
Task<bool> manifest_matches(Runtime& rt, const fs::path& manifest) {
  auto checked = co_await check_manifest(rt, manifest);
  // The failure becomes "no match", so one unreadable or malformed manifest does not end the scan
  // of the remaining candidates.
  if (!checked) {
    const std::string text = checked.error().display();
    log_record("Failed to parse manifest at " + path_text(manifest) + ": " + text, LogLevel::Info,
               nlohmann::json{{"path", path_text(manifest)}, {"error", text}}, kDetectorLogFile);
    co_return false;
  }
  co_return *checked;
}

// A Chromium extension folder: <id>/<version>/manifest.json.
Task<Detection> scan_chromium_folder(Runtime& rt, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) co_return err(failure("Failed to read extensions directory: " + ec.message()));
  // The loop header has no step: the iterator is advanced at the bottom with an error code, since
  // the ++ operator would throw on a failing directory read.
  for (auto it = entries; it != fs::directory_iterator();) {
    const fs::path entry = it->path();
    if (is_folder(entry)) {
      // A separate error code keeps trouble inside one extension's folder local: its listing just
      // ends and the scan moves on, while an error on the outer folder fails the whole scan.
      std::error_code vec;
      std::vector<fs::path> versions;
      for (fs::directory_iterator v(entry, vec); !vec && v != fs::directory_iterator();
           v.increment(vec))
        versions.push_back(v->path());
      // Each version folder is tried, so the extension is found if any of them holds a matching
      // manifest. With <id>/1.0 lacking a manifest.json and <id>/1.1 having one, only the second
      // is read.
      for (const auto& version : versions) {
        const fs::path manifest = version / "manifest.json";
        if (!path_exists(manifest)) continue;
        if (co_await manifest_matches(rt, manifest)) co_return true;
      }
    }
    it.increment(ec);
    // Matches found earlier have already returned true, so this failure is reported only when
    // nothing matched before it.
    if (ec) co_return err(failure("Failed to read directory entry: " + ec.message()));
  }
  co_return false;
}

// A Firefox profile's "extensions" folder: <id>.xpi archives and unpacked
// <id>/manifest.json folders.
Task<Detection> scan_firefox_folder(Runtime& rt, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) co_return err(failure("Failed to read extensions directory: " + ec.message()));
  for (auto it = entries; it != fs::directory_iterator();) {
    const fs::path entry = it->path();
    // The folder test comes before the suffix test, so a folder whose name ends in ".xpi" is
    // treated as an unpacked add-on and not opened as an archive.
    if (is_folder(entry)) {
      const fs::path manifest = entry / "manifest.json";
      if (path_exists(manifest)) {
        if (co_await manifest_matches(rt, manifest)) co_return true;
      }
    } else if (entry.extension() == ".xpi") {
      // The archive itself is passed as the manifest; check_manifest sees the ".xpi" suffix and
      // reads the manifest from inside it. Entries that are neither folders nor ".xpi" are
      // ignored.
      if (co_await manifest_matches(rt, entry)) co_return true;
    }
    it.increment(ec);
    if (ec) co_return err(failure("Failed to read directory entry: " + ec.message()));
  }
  co_return false;
}

}  // namespace

// When "profiles.ini" exists it alone decides: if it cannot be read the list is empty, and the
// root's folders are not tried instead. The listing below serves only a root without that file.
std::vector<fs::path> firefox_profiles(const fs::path& root) {
  const fs::path ini = root / "profiles.ini";
  if (path_exists(ini)) {
    auto text = read_text_file(ini);
    if (text) return profiles_from_ini(*text, root);
    return {};
  }
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (is_folder(it->path()) && path_exists(it->path() / "extensions.json"))
      out.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the same order of checks and log records for the
  // same folders.
  std::sort(out.begin(), out.end());
  return out;
}

// The suffix selects the reader, and from there both kinds take the same path. Failing to read or
// parse is a failure, while a manifest without a name is just no match.
Task<Detection> check_manifest(Runtime& rt, fs::path manifest) {
  // Starts as an empty success only because the variable needs a value; both branches overwrite it
  // before it is tested.
  Result<std::string, std::string> text = std::string();
  if (manifest.extension() == ".xpi") {
    text = co_await read_xpi(rt, manifest);
  } else {
    text = co_await read_text(rt, manifest);
  }
  if (!text) co_return err(failure("Failed to read manifest file: " + text.error()));
  auto record = read_extension_manifest(*text);
  if (!record) co_return err(failure("Failed to parse manifest JSON: " + record.error()));
  co_return record->name&& * record->name == kExtensionName;
}

// The path means different things per family: for Chromium it is the file to read, while for
// Firefox it is "profiles.ini", of which only the parent folder is used to list the profiles.
Task<Detection> check_preferences(Runtime& rt, BrowserKind kind) {
  auto path = get_preferences_path(kind);
  if (!path) {
    log_record("No preferences path found for " + std::string(display_name(kind)), LogLevel::Info,
               browser_object(kind), kDetectorLogFile);
    co_return false;
  }
  if (is_chromium(kind)) co_return co_await check_one_preferences_file(rt, kind, *path);
  // Firefox keeps one list per profile.
  auto profiles = firefox_profiles(path->parent_path());
  if (profiles.empty()) {
    // A root without profiles: its list of profiles names none.
    log_record("Preferences file does not exist: " + path_text(*path), LogLevel::Info,
               path_object(*path), kDetectorLogFile);
    co_return false;
  }
  // A failure in one profile does not stop the loop, since a later profile may still hold the
  // extension; only a match ends it early.
  Combined combined;
  for (const auto& profile : profiles) {
    combined.add(co_await check_one_preferences_file(rt, kind, profile / "extensions.json"));
    if (combined.found) break;
  }
  co_return combined.result();
}

// Brings both families to one list of folders: a single one for Chromium, one "extensions" folder
// per profile for Firefox. The loop below then treats them alike apart from the scan it calls.
Task<Detection> scan_extensions_directory(Runtime& rt, BrowserKind kind) {
  auto dir = get_extensions_dir(kind);
  if (!dir) {
    log_record("No extensions directory found for " + std::string(display_name(kind)),
               LogLevel::Info, browser_object(kind), kDetectorLogFile);
    co_return false;
  }
  std::vector<fs::path> folders;
  if (is_chromium(kind)) {
    folders.push_back(*dir);
  } else {
    for (auto& profile : firefox_profiles(*dir)) folders.push_back(profile / "extensions");
    if (folders.empty()) {
      log_record("Extensions directory does not exist: " + path_text(*dir), LogLevel::Info,
                 path_object(*dir), kDetectorLogFile);
      co_return false;
    }
  }
  Combined combined;
  for (const auto& folder : folders) {
    // A profile without this folder adds nothing to the combined result, so if all of them are
    // missing the outcome is "not found" and not a failure.
    if (!path_exists(folder)) {
      log_record("Extensions directory does not exist: " + path_text(folder), LogLevel::Info,
                 path_object(folder), kDetectorLogFile);
      continue;
    }
    if (is_chromium(kind)) {
      combined.add(co_await scan_chromium_folder(rt, folder));
    } else {
      combined.add(co_await scan_firefox_folder(rt, folder));
    }
    if (combined.found) break;
  }
  co_return combined.result();
}

// The folder scan has the last word. If the preferences fail and the scan finds nothing, the
// result is a plain false, and the earlier failure survives only as a warning in the log. Only a
// failing scan returns an error.
Task<Detection> detect_extension_in_browser(Runtime& rt, BrowserKind kind) {
  const std::string name(display_name(kind));
  log_record("Checking " + name + " for extension", LogLevel::Info, browser_object(kind),
             kDetectorLogFile);
  auto prefs = co_await check_preferences(rt, kind);
  if (prefs && *prefs) {
    log_record("Found extension in " + name + " via preferences", LogLevel::Info,
               nlohmann::json{{"browser", name}, {"method", "preferences"}}, kDetectorLogFile);
    co_return true;
  }
  if (prefs) {
    log_record("Extension not found in " + name + " preferences, trying directory scan",
               LogLevel::Info, nlohmann::json{{"browser", name}, {"method", "fallback"}},
               kDetectorLogFile);
  } else {
    const std::string text = prefs.error().display();
    log_record("Preferences detection failed for " + name + ": " + text + ", trying directory scan",
               LogLevel::Warning, nlohmann::json{{"browser", name}, {"error", text}},
               kDetectorLogFile);
  }
  auto scan = co_await scan_extensions_directory(rt, kind);
  if (!scan) {
    const std::string text = scan.error().display();
    log_record("Directory scan failed for " + name + ": " + text, LogLevel::Warning,
               nlohmann::json{{"browser", name}, {"error", text}}, kDetectorLogFile);
    // The caller logs this failure as well, so one failed scan leaves two warnings.
    co_return scan;
  }
  if (*scan) {
    log_record("Found extension in " + name + " via directory scan", LogLevel::Info,
               nlohmann::json{{"browser", name}, {"method", "directory_scan"}}, kDetectorLogFile);
    co_return true;
  }
  log_record("Extension not found in " + name, LogLevel::Info, browser_object(kind),
             kDetectorLogFile);
  co_return false;
}

// Asks the browsers one after another, each awaited before the next starts. Found in Chrome and
// Brave only, the summary holds true, false, false, true, false, with found_count 2 and
// browsers_checked 5.
Task<DetectionSummary> detect_browser_extensions(Runtime& rt) {
  log_record("Starting browser extension detection for '" + std::string(kExtensionName) + "'",
             LogLevel::Info, kDetectorLogFile);
  DetectionSummary summary;
  for (auto kind : kBrowsersInCheckOrder) {
    auto outcome = co_await detect_extension_in_browser(rt, kind);
    bool found = false;
    if (!outcome) {
      const std::string text = outcome.error().display();
      log_record("Failed to detect extension in " + std::string(display_name(kind)) + ": " + text,
                 LogLevel::Warning,
                 nlohmann::json{{"browser", display_name(kind)}, {"error", text}},
                 kDetectorLogFile);
    } else {
      found = *outcome;
    }
    // A failed browser is pushed as false too, which keeps the positions in step with
    // kBrowsersInCheckOrder.
    summary.found.push_back(found);
    if (found) {
      ++summary.found_count;
      summary.found_browsers.emplace_back(display_name(kind));
    }
  }
  summary.browsers_checked = summary.found.size();
  log_record("Browser extension detection completed. Found in " +
                 std::to_string(summary.found_count) + " browser(s)",
             LogLevel::Info,
             nlohmann::json{{"total_found", summary.found_count},
                            {"browsers_checked", summary.browsers_checked}},
             kDetectorLogFile);
  co_return summary;
}

Task<void> run_browser_extension_detection(Runtime& rt, AppDataReader read_app_data) {
  auto row = co_await read_app_data();
  // The order matters: the read must have succeeded before the row is looked at, and the row must
  // exist before its token is. A failed read is treated like a user who is not logged in.
  if (!row || !*row || !(*row)->token) {
    log_record("User not logged in, skipping browser extension detection", LogLevel::Info,
               kDetectorLogFile);
    co_return;
  }
  log_record("User is logged in, starting browser extension detection", LogLevel::Info,
             kDetectorLogFile);
  auto summary = co_await detect_browser_extensions(rt);
  if (summary.found_count > 0) {
    log_record(
        "Browser extension found in " + std::to_string(summary.found_count) + " browser(s)",
        LogLevel::Info,
        nlohmann::json{{"total_found", summary.found_count}, {"browsers", summary.found_browsers}},
        kDetectorLogFile);
  } else {
    log_record("Browser extension not found in any browser", LogLevel::Info, kDetectorLogFile);
  }
}

Task<void> run_browser_extension_detection() {
  auto rt = try_get_runtime_handle();
  if (!rt) co_return;  // no runtime, no blocking pool: nothing can run
  // The reader is handed over as a function, so the other overload does not depend on where the
  // row comes from.
  AppDataReader reader = [] { return db_crud::read_app_data_first(); };
  co_await run_browser_extension_detection(*rt, std::move(reader));
}

}  // namespace vx::extension_detector
