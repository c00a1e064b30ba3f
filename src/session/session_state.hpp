#pragma once
// The login values that a logout must end. The login flows own their meaning;
// they are kept here, below every flow, so that logout can reset them without
// depending on those flows. The login code reads and writes them through
// these functions; what else a logout ends is in the logout's environment.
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

// Sets the three login values back to "unknown".
void reset_login_values();

}  // namespace vx::session
