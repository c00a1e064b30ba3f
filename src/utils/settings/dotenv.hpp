#pragma once
// Loads a ".env" file from the current folder or the nearest parent folder
// that holds one. The file is trusted only when it belongs to the current user
// and is not writable by group or others; variables already set always win.
#include <filesystem>
#include <optional>
#include <string>

namespace vx::settings {

enum class DotenvOutcome { Loaded, NotFound, Untrusted, Unreadable };

struct DotenvResult {
  DotenvOutcome outcome = DotenvOutcome::NotFound;
  std::optional<std::filesystem::path> path;
  int variables_set = 0;
};

DotenvResult load_dotenv(const std::filesystem::path& start = std::filesystem::current_path());

}  // namespace vx::settings
