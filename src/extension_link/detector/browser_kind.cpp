/*
 * Maps each browser to the places on disk where its profile lives, by joining fixed folder names
 * to a root taken from the environment. get_preferences_path and get_extensions_dir both start
 * from browser_profile_root, so without a root each returns none. Only is_file_locked touches the
 * disk, so a returned path need not exist.
 */
#include "extension_link/detector/browser_kind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "extension_link/detector/profile_files.hpp"
#include "base/text/utf8.hpp"

namespace vx::extension_detector {
namespace {

// Unset, empty, non-UTF-8 and relative values all come back as none: both "" and "conf" count as
// if the variable were not set.
std::optional<std::filesystem::path> absolute_utf8_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !is_valid_utf8(value)) return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::string_view display_name(BrowserKind kind) {
  switch (kind) {
    case BrowserKind::Chrome:
      return "Chrome";
    case BrowserKind::Edge:
      return "Edge";
    case BrowserKind::Firefox:
      return "Firefox";
    case BrowserKind::Brave:
      return "Brave";
    case BrowserKind::Opera:
      break;
  }
  return "Opera";
}

bool is_chromium(BrowserKind kind) { return kind != BrowserKind::Firefox; }

std::optional<std::filesystem::path> browser_profile_root(BrowserKind kind) {
  auto home = absolute_utf8_variable("HOME");
  // HOME is required even when XDG_CONFIG_HOME is set, because this check comes first for each
  // browser.
  if (!home) return std::nullopt;
  if (kind == BrowserKind::Firefox) return *home / ".mozilla" / "firefox";
  auto config = absolute_utf8_variable("XDG_CONFIG_HOME");
  const auto base = config ? *config : *home / ".config";
  switch (kind) {
    case BrowserKind::Chrome:
      return base / "google-chrome";
    case BrowserKind::Edge:
      return base / "microsoft-edge";
    case BrowserKind::Brave:
      return base / "BraveSoftware" / "Brave-Browser";
    default:
      break;
  }
  return base / "opera";
}

std::optional<std::filesystem::path> get_preferences_path(BrowserKind kind) {
  auto root = browser_profile_root(kind);
  if (!root) return std::nullopt;
  switch (kind) {
    case BrowserKind::Firefox:
      return *root / "profiles.ini";
    case BrowserKind::Opera:
      return *root / "Preferences";
    default:
      break;
  }
  return *root / "Default" / "Preferences";
}

std::optional<std::filesystem::path> get_extensions_dir(BrowserKind kind) {
  auto root = browser_profile_root(kind);
  if (!root) return std::nullopt;
  switch (kind) {
    case BrowserKind::Firefox:
      return *root;
    case BrowserKind::Opera:
      return *root / "Extensions";
    default:
      break;
  }
  return *root / "Default" / "Extensions";
}

bool is_file_locked(const std::filesystem::path& path) {
  // Non-blocking, so a FIFO in the file's place cannot hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // Any failure to open counts as locked, a missing file included, so a caller that wants to tell
  // the two apart has to test for existence first.
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace vx::extension_detector
