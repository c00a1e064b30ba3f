/*
 * Runs the logout as one coroutine whose order matters: tables first, then the login values, a
 * pause, the utility state, and last the messages to the pages. A failed step is logged and the
 * next ones still run, so a database error cannot leave the user logged in. Callbacks left empty
 * in the context are skipped or replaced by an event sent through the sink.
 */
#include "commands/page_requests/logout.hpp"

#include <spdlog/logger.h>

#include "storage/db_crud/db_crud.hpp"
#include "commands/page_requests/db_call.hpp"
#include "session/session_state.hpp"
#include "base/errors/json_text.hpp"
#include "logger/console_facade.hpp"

namespace vx {
namespace {

void console_line(spdlog::level::level_enum level, const std::string& text) {
  // Passing a string view picks the overload that logs the text as it is, so braces inside an
  // error message are not read as format fields.
  facade_logger("vormilex_desktop_lib")->log(level, spdlog::string_view_t(text));
}

void send(const LogoutContext& context, const std::string& name, const std::string& payload) {
  if (context.send_to_frontend) context.send_to_frontend(name, payload);
}

// The login ends with the tables: no later request may act for the user.
void end_login(const LogoutContext& context) {
  session::reset_login_values();
  if (context.reset_auth_done) {
    context.reset_auth_done();
  } else {
    send(context, "generalevent", initial_authdone_generalevent_payload());
  }
  if (context.disarm_typing_text) context.disarm_typing_text();
  if (context.forget_fingerprint_key) context.forget_fingerprint_key();
}

}  // namespace

std::string reset_utility_state_to_initial(UtilityState& state) {
  state = UtilityState{};
  return serialize_utility_state(state);
}

std::string logout_generalevent_payload() {
  nlohmann::json payload = nlohmann::json::object();
  payload["type"] = "logout";
  payload["data"] = nlohmann::json::object({{"message", "logout initiated"}});
  return compact_json(payload);
}

std::string initial_authdone_generalevent_payload() {
  nlohmann::json record = nlohmann::json::object();
  record["mkey"] = false;
  record["mkeytime"] = nullptr;
  record["ble"] = false;
  record["bletime"] = nullptr;
  nlohmann::json payload = nlohmann::json::object();
  payload["type"] = "authdone";
  payload["data"] = nlohmann::json::object({{"authdone", std::move(record)}});
  return compact_json(payload);
}

// The context is taken by value because its callbacks are used after the suspensions below, when
// the caller's own object may be gone.
Task<void> logout(LogoutContext context, bool notify_pages) {
  auto statement = [] { return db_crud::blocking::clear_all_tables_except_logs(); };
  auto cleared = co_await frontend::db_call(std::move(statement));
  if (cleared) {
    console_line(spdlog::level::info, "All database tables cleared successfully (logs preserved)");
  } else {
    console_line(spdlog::level::err,
                 "Failed to clear database tables: " + cleared.error().display());
  }
  // Comes before the pause, so requests still running during it already meet the reset login
  // values.
  end_login(context);

  co_await sleep_for(context.settle_delay);

  // Stays empty when no reset callback is set or when its lock fails; either way no state is
  // broadcast and the logout goes on.
  std::string state_text;
  if (context.reset_utility_state) {
    auto reset = context.reset_utility_state();
    if (reset) {
      state_text = std::move(*reset);
    } else {
      console_line(spdlog::level::err, "logout: failed to lock utility state: " + reset.error());
    }
  }
  if (!state_text.empty()) {
    send(context, "utility_state_updated", state_text);
    console_line(spdlog::level::info, "Utility state cleared and broadcast on logout");
  }

  if (notify_pages) {
    send(context, "generalevent", logout_generalevent_payload());
    if (context.emit_logout_event) {
      context.emit_logout_event();
    } else {
      send(context, "logout", "null");
    }
  }
}

}  // namespace vx
