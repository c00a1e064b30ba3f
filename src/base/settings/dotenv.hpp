#pragma once
// Loads a ".env" file from the current folder or the nearest parent folder
// that holds one. The file is trusted only when it belongs to the current user
// and is not writable by group or others; variables already set always win.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::settings {

enum class DotenvOutcome { Loaded, NotFound, Untrusted, Unreadable };

// Only this much of a file is read; the rest is ignored with a warning.
inline constexpr std::size_t kDotenvMaxBytes = 1024 * 1024;

// A line that was skipped, for the caller to log (the logger does not exist
// yet when the file is read).
struct DotenvWarning {
  std::size_t line = 0;  // 1-based; 0 for the file as a whole
  std::string reason;
};

struct DotenvResult {
  DotenvOutcome outcome = DotenvOutcome::NotFound;
  std::optional<std::filesystem::path> path;
  int variables_set = 0;
  std::vector<DotenvWarning> warnings;
};

struct DotenvText {
  // In file order; a name repeated later is dropped (the first one wins).
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<DotenvWarning> warnings;
};

// One linear pass over the text: KEY=VALUE lines, an optional "export "
// before the name, optional single or double quotes around the value, "#"
// comments. A line with a NUL or invalid UTF-8, or whose name is not a
// variable name, is skipped with a warning.
DotenvText parse_dotenv_text(std::string_view text);

DotenvResult load_dotenv(const std::filesystem::path& start = std::filesystem::current_path());

}  // namespace vx::settings
