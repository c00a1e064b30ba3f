/*
 * Builds the JSON text frames for the browser extension and sends them through the server that the
 * environment supplies. Each command asks for the server anew and treats its absence differently:
 * initiateautofill answers null, request_url_fetch_manual still answers ok, and the other two
 * return an error text. Commands for one client go through send_msg_client, while the broadcasts
 * hand send_msg_all a function that makes a frame from a client id.
 */
#include "autofill/extension_requests.hpp"

#include "base/errors/json_text.hpp"
#include "logger/log_record.hpp"
#include "autofill/autofill_log.hpp"

namespace vx::autofill {
namespace {

// An environment whose extension_server function was not set counts as having no server, because
// calling an empty std::function would throw.
std::shared_ptr<ExtensionSender> server_of(const UtilityEnv& env) {
  return env.extension_server ? env.extension_server() : nullptr;
}

}  // namespace

std::string initautofill_frame(const std::string& datfromfront) {
  // The text goes in as a string value, so JSON inside it is escaped rather than nested: {"a":1}
  // is sent as "info":"{\"a\":1}".
  return compact_json(nlohmann::json{{"type", "initautofill"}, {"data", {{"info", datfromfront}}}});
}

std::string chrome_autofill_frame(const std::string& cred_data, const std::string& passtype) {
  return compact_json(nlohmann::json{{"type", "initautofill"},
                                     {"data", {{"info", cred_data}, {"passtype", passtype}}}});
}

std::string client_request_frame(const std::string& type, const std::string& client_id) {
  return compact_json(nlohmann::json{{"type", type}, {"data", {{"clientid", client_id}}}});
}

Task<nlohmann::json> initiateautofill(const UtilityEnv& env, std::string datfromfront,
                                      std::string clientid) {
  log_record("initiateautofill called", LogLevel::Info, nlohmann::json{{"clientid", clientid}},
             kLogFile);
  // This shared_ptr lives in the coroutine, so the server stays alive across the await even if
  // another one is stored meanwhile.
  auto server = server_of(env);
  if (!server) {
    console_log(LogLevel::Error, "WebSocketServer instance not found");
    co_return nullptr;
  }
  std::string frame = initautofill_frame(datfromfront);
  // The send's bool is dropped, so the caller cannot tell from the null whether the client was
  // reached.
  co_await server->send_msg_client(std::move(clientid), std::move(frame));
  co_return nullptr;
}

Task<Result<nlohmann::json, std::string>> trigger_chrome_autofill(const UtilityEnv& env,
                                                                  std::string instance_id,
                                                                  std::string cred_data,
                                                                  std::string passtype) {
  log_record("trigger_chrome_autofill called", LogLevel::Info,
             nlohmann::json{{"instanceId", instance_id}, {"passtype", passtype}}, kLogFile);
  auto server = server_of(env);
  if (!server) console_log(LogLevel::Error, "WebSocketServer instance not found");
  // The || stops at a missing server before anything is awaited, so a missing server and a failed
  // send end in the same error text.
  if (!server ||
      !co_await server->send_msg_client(std::move(instance_id),
                                        chrome_autofill_frame(cred_data, passtype))) {
    co_return err(std::string("No active browser session"));
  }
  co_return nlohmann::json(nullptr);
}

Task<nlohmann::json> request_url_fetch_manual(const UtilityEnv& env) {
  log_record("front_commands request_url_fetch_manual called", LogLevel::Info, kLogFile);
  auto server = server_of(env);
  if (!server) {
    log_record("front_commands request_url_fetch_manual WebSocketServer instance not found",
               LogLevel::Error, kLogFile);
  } else {
    // Runs with each recipient's own id, so client a1 gets
    // {"data":{"clientid":"a1"},"type":"urldetectedmanual"}.
    std::function<std::string(const std::string&)> frame_for = [](const std::string& id) {
      return client_request_frame("urldetectedmanual", id);
    };
    co_await server->send_msg_all(std::move(frame_for));
  }
  co_return nlohmann::json{{"result", "ok"}};
}

Task<Result<nlohmann::json, std::string>> requestcurrenttaburl(const UtilityEnv& env) {
  log_record("requestcurrenttaburl called", LogLevel::Info, kLogFile);
  auto server = server_of(env);
  if (!server) {
    log_record("requestcurrenttaburl websocket server not initialized", LogLevel::Error, kLogFile);
    co_return err(std::string("websocket server not initialized"));
  }
  std::function<std::string(const std::string&)> frame_for = [](const std::string& id) {
    return client_request_frame("currenttabrequest", id);
  };
  co_await server->send_msg_all(std::move(frame_for));
  // Null says that the broadcast ran, not that a client received it: send_msg_all returns nothing
  // to tell by.
  co_return nlohmann::json(nullptr);
}

}  // namespace vx::autofill
