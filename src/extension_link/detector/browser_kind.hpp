#pragma once
// The browsers the extension detector checks, in check order, and where each
// keeps the profile it looks at on this desktop: Chromium browsers their
// "Default" profile under the user's config folder (Opera's root is itself
// the profile), Firefox the profiles under ~/.mozilla/firefox.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vx::extension_detector {

enum class BrowserKind { Chrome, Edge, Firefox, Brave, Opera };

inline constexpr std::array<BrowserKind, 5> kBrowsersInCheckOrder = {
    BrowserKind::Chrome, BrowserKind::Edge, BrowserKind::Firefox, BrowserKind::Brave,
    BrowserKind::Opera};

std::string_view display_name(BrowserKind kind);
bool is_chromium(BrowserKind kind);

// The browser's root folder; none when HOME is unset, not absolute or not
// UTF-8. The config folder is $XDG_CONFIG_HOME when it is set and absolute,
// else $HOME/.config.
std::optional<std::filesystem::path> browser_profile_root(BrowserKind kind);
// Root, profile folder and the file or folder; none without a root. For
// Firefox these name the root's "profiles.ini" and the root itself: its
// profiles are listed by firefox_profiles.
std::optional<std::filesystem::path> get_preferences_path(BrowserKind kind);
std::optional<std::filesystem::path> get_extensions_dir(BrowserKind kind);

// True when the file cannot be opened for reading (a browser holding it, a
// socket or device in its place, no permission).
bool is_file_locked(const std::filesystem::path& path);

// Path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vx::extension_detector
