#pragma once
// The login values that a logout must end. The login flows own their meaning;
// they are kept here, below every flow, so that logout can reset them without
// depending on those flows. The login code reads and writes them through
// these functions and registers the reset hooks of the state it owns.
#include <functional>
#include <string>

namespace vx::session {

// "unknown" marks a value that is not set.
inline constexpr const char* kUnknown = "unknown";

std::string user_token();
std::string user_pass();
std::string user_mobileno();
void set_user_token(std::string value);
void set_user_pass(std::string value);
void set_user_mobileno(std::string value);

// What a logout must also undo in subsystems that own their own state. Each
// hook may be left empty; logout then skips it (the typing text and the
// fingerprint key) or announces the reset authentication state itself.
struct LogoutHooks {
  // Resets AUTH_DONE to its initial value and emits its "authdone" event.
  std::function<void()> reset_auth_done;
  // Disarms any armed typing text.
  std::function<void()> disarm_typing_text;
  // Forgets the registered fingerprint key.
  std::function<void()> forget_fingerprint_key;
};

void set_logout_hooks(LogoutHooks hooks);
LogoutHooks logout_hooks();

// Sets the three login values back to "unknown".
void reset_login_values();

}  // namespace vx::session
