#pragma once
// After each login: is the companion extension installed in the user's
// browsers? Each browser is asked through its own record of installed
// extensions, then by scanning its extension folder for the extension's
// manifest. The outcome is only written to the log.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extension_link/detector/browser_kind.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::extension_detector {

inline constexpr std::string_view kExtensionName = "Vormilex Browser Utility";

// Found (true), not found (false), or a failure (an internal AppError).
using Detection = AppResult<bool>;

struct DetectionSummary {
  std::vector<bool> found;  // per browser, in check order
  std::size_t found_count = 0;
  std::size_t browsers_checked = 0;
  std::vector<std::string> found_browsers;
};

// Reads the stored application data row (the login check).
using AppDataReader = std::function<Task<AppResult<std::optional<AppData>>>()>;

// One whole run: the login check, every browser, the closing record. File
// reads run on the runtime's blocking pool.
Task<void> run_browser_extension_detection();
Task<void> run_browser_extension_detection(Runtime& rt, AppDataReader read_app_data);

Task<DetectionSummary> detect_browser_extensions(Runtime& rt);
Task<Detection> detect_extension_in_browser(Runtime& rt, BrowserKind kind);
Task<Detection> check_preferences(Runtime& rt, BrowserKind kind);
Task<Detection> scan_extensions_directory(Runtime& rt, BrowserKind kind);
// Match, no match, or a failure, for one manifest file (or an .xpi archive).
Task<Detection> check_manifest(Runtime& rt, std::filesystem::path manifest);

// Firefox's profiles under its root, as its "profiles.ini" lists them; without
// one, every folder of the root that holds "extensions.json".
std::vector<std::filesystem::path> firefox_profiles(const std::filesystem::path& root);

}  // namespace vx::extension_detector
