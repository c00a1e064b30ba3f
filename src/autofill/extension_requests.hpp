#pragma once
// Requests from the utility pages to the browser extension: a credential to
// fill for one client, and the two broadcasts asking every client for its
// active tab. The credential data is never logged.
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors/result.hpp"
#include "base/runtime/runtime.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

// {"data":{"info":<datfromfront as a string>},"type":"initautofill"}
std::string initautofill_frame(const std::string& datfromfront);
// {"data":{"info":<credData>,"passtype":<passtype>},"type":"initautofill"}
std::string chrome_autofill_frame(const std::string& cred_data, const std::string& passtype);
// {"data":{"clientid":<id>},"type":<type>}
std::string client_request_frame(const std::string& type, const std::string& client_id);

// Answers null in every case.
Task<nlohmann::json> initiateautofill(const UtilityEnv& env, std::string datfromfront,
                                      std::string clientid);
// The utility list's fill through the extension client `instance_id`: null
// once the frame went out, else the text "No active browser session".
Task<Result<nlohmann::json, std::string>> trigger_chrome_autofill(const UtilityEnv& env,
                                                                  std::string instance_id,
                                                                  std::string cred_data,
                                                                  std::string passtype);
// Answers {"result": "ok"} in every case.
Task<nlohmann::json> request_url_fetch_manual(const UtilityEnv& env);
// Answers null; "websocket server not initialized" without a server.
Task<Result<nlohmann::json, std::string>> requestcurrenttaburl(const UtilityEnv& env);

}  // namespace vx::autofill
