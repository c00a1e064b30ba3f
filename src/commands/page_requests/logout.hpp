#pragma once
// logout: ends the user's login on the native side. It empties every table
// of the main database but the log (the settings rows are put back), ends
// the login values, resets the shared utility state and tells the pages.
#include <chrono>
#include <functional>
#include <string>

#include "session/event_sink.hpp"
#include "base/errors/result.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/app_state.hpp"

namespace vx {

struct LogoutContext {
  // send_to_frontend: "utility_state_updated", "generalevent".
  EventSink send_to_frontend;
  // The shell's own "logout" event with a null payload; its failure is dropped.
  // Left empty, the event goes through send_to_frontend with the text "null".
  std::function<void()> emit_logout_event;
  // Puts the shared utility state back to its initial value under its lock
  // and gives the state's JSON text, or the lock's error text.
  std::function<Result<std::string, std::string>()> reset_utility_state;
  // What the logout also undoes in subsystems that own their own state. Each
  // may be left empty; logout then skips it (the typing text and the
  // fingerprint key) or announces the reset authentication state itself.
  // Resets AUTH_DONE to its initial value and emits its "authdone" event.
  std::function<void()> reset_auth_done;
  // Disarms any armed typing text.
  std::function<void()> disarm_typing_text;
  // Forgets the registered fingerprint key.
  std::function<void()> forget_fingerprint_key;
  // Time given to requests already running before the state is reset.
  std::chrono::milliseconds settle_delay{500};
};

// notify_pages: true when the login token was found missing (the pages are
// told through "generalevent" and "logout"), false when the pages asked.
Task<void> logout(LogoutContext context, bool notify_pages);

// The reset under a held lock: the initial state, written as JSON text.
std::string reset_utility_state_to_initial(UtilityState& state);

// {"data":{"message":"logout initiated"},"type":"logout"}
std::string logout_generalevent_payload();
// The "authdone" announcement of the initial authentication state, sent when
// no login subsystem has registered its own reset.
std::string initial_authdone_generalevent_payload();

}  // namespace vx
