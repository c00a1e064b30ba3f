#pragma once
// A line of text under the splash screen's animation, for a start-up that
// waits on the person or cannot go on.
#include <string>

namespace vx {

enum class SplashNotice { Waiting, Failed };

// Shows `text` on the splash page (replacing an earlier notice; an empty text
// clears it); a failure also stops the animation. Does nothing without a
// splash window.
void show_splash_notice(const std::string& text, SplashNotice kind);

inline constexpr const char* kKeyringUnlockNotice =
    "Unlock your keyring to continue: your system asks for its password.";
inline constexpr const char* kKeyringLockedNotice =
    "Vormilex Desktop cannot start: the keyring that holds its key stayed locked. "
    "Nothing was changed. Start Vormilex Desktop again and unlock the keyring when asked.";
inline constexpr const char* kKeyUnavailableNotice =
    "Vormilex Desktop cannot start: its installation key cannot be read. Nothing was changed.";

}  // namespace vx
