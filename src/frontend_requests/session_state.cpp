/*
 * Keeps the login token, password and mobile number, and the logout hooks, for use from several
 * threads. Each login value has its own lock and starts as kUnknown, which is also what a reset
 * puts back.
 */
#include "frontend_requests/session_state.hpp"

#include <mutex>
#include <shared_mutex>

namespace vx::session {
namespace {

class GuardedText {
 public:
  // Returns a copy, so the caller's text stays valid after the lock is released and another thread
  // sets a new value.
  std::string get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void set(std::string value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::string value_ = kUnknown;
};

// Built on first use, so it is ready even for code that runs during static initialization.
GuardedText& token() {
  static GuardedText value;
  return value;
}
GuardedText& pass() {
  static GuardedText value;
  return value;
}
GuardedText& mobileno() {
  static GuardedText value;
  return value;
}

std::mutex g_hooks_mutex;
LogoutHooks g_hooks;

}  // namespace

std::string user_token() { return token().get(); }
std::string user_pass() { return pass().get(); }
std::string user_mobileno() { return mobileno().get(); }
void set_user_token(std::string value) { token().set(std::move(value)); }
void set_user_pass(std::string value) { pass().set(std::move(value)); }
void set_user_mobileno(std::string value) { mobileno().set(std::move(value)); }

void set_logout_hooks(LogoutHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  g_hooks = std::move(hooks);
}

// Hands out a copy, so the hooks can be called without holding g_hooks_mutex.
LogoutHooks logout_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return g_hooks;
}

void reset_login_values() {
  set_user_token(kUnknown);
  set_user_pass(kUnknown);
  set_user_mobileno(kUnknown);
}

}  // namespace vx::session
