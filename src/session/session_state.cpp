/*
 * Holds the login values as three separately guarded texts, each created on first use with
 * kUnknown as its start value.
 */
#include "session/session_state.hpp"

#include "base/runtime/guarded.hpp"

namespace vx::session {
namespace {

using GuardedText = Guarded<std::string>;

GuardedText& token() {
  static GuardedText value{kUnknown};
  return value;
}
GuardedText& pass() {
  static GuardedText value{kUnknown};
  return value;
}
GuardedText& mobileno() {
  static GuardedText value{kUnknown};
  return value;
}

}  // namespace

std::string user_token() { return token().get(); }
std::string user_pass() { return pass().get(); }
std::string user_mobileno() { return mobileno().get(); }
void set_user_token(std::string value) { token().set(std::move(value)); }
void set_user_pass(std::string value) { pass().set(std::move(value)); }
void set_user_mobileno(std::string value) { mobileno().set(std::move(value)); }

// Goes through the setters one after another, not in one step, so a concurrent reader can meet a
// token already reset beside a mobile number that is not.
void reset_login_values() {
  set_user_token(kUnknown);
  set_user_pass(kUnknown);
  set_user_mobileno(kUnknown);
}

}  // namespace vx::session
