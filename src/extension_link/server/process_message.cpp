// What the program does with one text frame of an extension client.
#include <array>
#include <string_view>

#include "base/url/written_authority.hpp"
#include "records/json_forms/forms.hpp"
#include "records/structs/extension.hpp"
#include "records/structs/extension_frames.hpp"
#include "extension_link/server/extension_link.hpp"
#include "extension_link/server/link_log_file.hpp"

namespace vx::extension_link {
namespace {

// Message types of the separate utility client, which has no place here.
constexpr std::array<std::string_view, 6> kUtilityClientTypes = {
    "bleauth", "encrypted", "bleconnect", "doKeyExchange", "bledisconnect", "utilityregister"};

// The one token text that logged_in reads as nobody being logged in; it also stands in when no
// user_token callback is bound.
constexpr const char* kTokenUnknown = "unknown";

// An absent field is written as JSON null, so the key still shows in the record.
nlohmann::json null_or(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// A message speaks for the connection that received it: another "clientid"
// is noted and replaced by the connection's own.
void note_foreign_clientid(const std::string& given, const std::string& connection_id) {
  // Only the note is made here. The replacement happens in the cases of process_message, which
  // pass on client_id and not the id the message gave.
  if (given == connection_id) return;
  log_record("WebSocketServer clientid does not match connection", LogLevel::Warning,
             nlohmann::json{{"clientid", connection_id}}, kExtensionLinkLogFile);
}

bool is_utility_client_text(const std::string& text) {
  // Parses the raw frame again as plain JSON, because the typed reader has already refused it and
  // kept no fields. Text that is no JSON, no object, or has no string "type" answers false.
  auto value = forms::read_text<nlohmann::json>(text);
  if (!value || !value->is_object()) return false;
  auto type = value->find("type");
  if (type == value->end() || !type->is_string()) return false;
  // get_ref throws when the value is of another type, so the is_string check has to come first.
  const auto& name = type->get_ref<const std::string&>();
  for (auto t : kUtilityClientTypes)
    if (name == t) return true;
  return false;
}

// A page address in an extension record: its origin only, as the text
// writes it (the reader the extension's origins are checked with).
std::string written_log_origin(std::string_view url) {
  return url::written_origin(url).value_or(std::string(url::kInvalidUrlText));
}

// True when someone is logged in; otherwise the console line.
bool logged_in(const LinkEnv& env) {
  std::string token = env.user_token ? env.user_token() : std::string(kTokenUnknown);
  if (token != kTokenUnknown) return true;
  console_log(
      LogLevel::Error,
      "WebSocketServer process_message UrlDetected token not set: " + std::string(kTokenUnknown),
      kProgramTarget);
  return false;
}

// A template because the two detection messages are separate types that share tabid and weburl.
// The result is meant for records: it holds the connection's own id and only the origin of the
// page, while hand_off gets the full address.
template <class Detected>
nlohmann::json detected_object(const Detected& d, const std::string& connection_id) {
  return nlohmann::json{
      {"clientid", connection_id}, {"tabid", d.tabid}, {"weburl", written_log_origin(d.weburl)}};
}

// Until the hand-off is bound, a detected page is only noted.
Task<void> hand_off(const LinkEnv& env, std::string weburl, std::string tabid,
                    std::string clientid) {
  if (!env.handle_url_detect) {
    log_record("handle_url_detect is not available in this build yet", LogLevel::Warning,
               kExtensionLinkLogFile);
    co_return;
  }
  co_await env.handle_url_detect(std::move(weburl), std::move(tabid), std::move(clientid));
}

// A dropped event is recorded by its name alone; the payload can hold a full page address and
// stays out of the log.
void emit_page_event(const LinkEnv& env, const std::string& event, const std::string& payload) {
  if (!env.send_to_frontend) {
    log_record("page events are not bound; dropped " + event, LogLevel::Warning,
               kExtensionLinkLogFile);
    return;
  }
  env.send_to_frontend(event, payload);
}

}  // namespace

// Reads the frame into a typed message and then acts on its tag. Both strings are taken by value,
// so they live in the coroutine frame across every co_await. An exception that leaves this
// function is caught in the read loop of handle_connection, which drops the message and keeps the
// connection.
Task<void> ExtensionLink::process_message(std::string client_id, std::string text) {
  log_record("WebSocketServer process_message called", LogLevel::Info,
             nlohmann::json{{"clientid", client_id}}, kExtensionLinkLogFile);
  auto message = read_front_message_text(text);
  if (!message) {
    const std::string& error = message.error();
    log_record("WebSocketServer process_message Error", LogLevel::Error,
               nlohmann::json{{"error", error}}, kExtensionLinkLogFile);
    // A refused frame normally costs the client nothing but that frame. Only when its type is one
    // of kUtilityClientTypes is the client disconnected as well; the console line below is written
    // in both cases.
    if (is_utility_client_text(text)) {
      co_await handle_client_disconnect(client_id,
                                        "mac utility client not allowed on extension websocket");
    }
    console_log(LogLevel::Error, "Failed to parse message: " + error, kProgramTarget);
    co_return;
  }

  switch (message->tag()) {
    case FrontMessageTag::ExtensionRegister: {
      // The reference points into message, a local of this coroutine, so it stays valid over the
      // co_awaits below.
      const auto& reg = std::get<FrontMessage::ExtensionRegister>(message->value);
      log_record("WebSocketServer extensionregister received", LogLevel::Info,
                 nlohmann::json{{"clientid", client_id}, {"role", null_or(reg.role)}},
                 kExtensionLinkLogFile);
      // The role has to be exactly "extension"; a missing role is treated like a wrong one and
      // ends in a disconnect. The answer repeats the id frame that handle_connection sent after
      // the handshake.
      if (reg.role && *reg.role == "extension") {
        // Stays false when the id is no longer registered, so a vanished client and a failed send
        // give the same warning.
        bool sent = false;
        if (auto session = clients_.find(client_id))
          sent = co_await session->send(client_id_frame(client_id));
        if (!sent)
          log_record("WebSocketServer failed to send client ID", LogLevel::Warning,
                     nlohmann::json{{"clientid", client_id}}, kExtensionLinkLogFile);
      } else {
        co_await handle_client_disconnect(client_id, "invalid role for extension websocket");
      }
      break;
    }
    case FrontMessageTag::AuthDataRequest: {
      // This request is only recorded; no frame goes back to the client.
      const auto& auth = std::get<FrontMessage::AuthDataRequest>(message->value);
      log_record("WebSocketServer Received AuthData with checkauth: {}, clientid: {}",
                 LogLevel::Info,
                 nlohmann::json{{"checkauth", auth.checkauth}, {"clientid", client_id}},
                 kExtensionLinkLogFile);
      note_foreign_clientid(auth.clientid, client_id);
      break;
    }
    case FrontMessageTag::UrlDetected: {
      const auto& detected = std::get<FrontMessage::UrlDetected>(message->value);
      log_record("WebSocketServer Received UrlDetectedPass with  weburl {}", LogLevel::Info,
                 detected_object(detected, client_id), kExtensionLinkLogFile);
      note_foreign_clientid(detected.clientid, client_id);
      // Checked after the record is written, so a page detected while nobody is logged in still
      // shows in the log but is not handed off.
      if (!logged_in(env_)) break;
      co_await hand_off(env_, detected.weburl, detected.tabid, client_id);
      break;
    }
    case FrontMessageTag::UrlDetectedManual: {
      const auto& detected = std::get<FrontMessage::UrlDetectedManual>(message->value);
      log_record("WebSocketServer Received UrlDetectedManual with  weburl {}", LogLevel::Info,
                 detected_object(detected, client_id), kExtensionLinkLogFile);
      note_foreign_clientid(detected.clientid, client_id);
      // An empty address is refused before the login check, so it gives this record whether or not
      // someone is logged in.
      if (detected.weburl.empty()) {
        log_record("WebSocketServer process_message UrlDetectedManual weburl is empty",
                   LogLevel::Error, kExtensionLinkLogFile);
        break;
      }
      if (!logged_in(env_)) break;
      co_await hand_off(env_, detected.weburl, detected.tabid, client_id);
      break;
    }
    case FrontMessageTag::CurrentTabInfo: {
      const auto& tab = std::get<FrontMessage::CurrentTabInfo>(message->value);
      log_record("WebSocketServer Received CurrentTabInfo with clientid: {}, tabid: {}, weburl: {}",
                 LogLevel::Info,
                 nlohmann::json{{"clientid", client_id},
                                {"tabid", null_or(tab.tabid)},
                                {"weburl", tab.weburl ? nlohmann::json(written_log_origin(*tab.weburl))
                                                      : nlohmann::json(nullptr)}},
                 kExtensionLinkLogFile);
      note_foreign_clientid(tab.clientid, client_id);
      // The page event nests its fields: {"type": "currenttabinfo", "data": {...}}. Unlike the
      // record above, its weburl is the full address, and an absent tabid or weburl is sent as
      // null. No login is needed for it.
      nlohmann::json event = nlohmann::json::object();
      event["type"] = "currenttabinfo";
      event["data"] = nlohmann::json{
          {"clientid", client_id}, {"tabid", null_or(tab.tabid)}, {"weburl", null_or(tab.weburl)}};
      emit_page_event(env_, "utilitybuttonevent", forms::json_value_text(event));
      break;
    }
  }
}

}  // namespace vx::extension_link
