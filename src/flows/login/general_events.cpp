/*
 * Builds the event texts for the pages: each public function fills a data object, and
 * general_payload wraps it with its type name and serializes it. nlohmann's default object sorts
 * its keys, so the order of the assignments does not show in the text.
 */
#include "flows/login/general_events.hpp"

#include "base/errors/app_error.hpp"
#include "base/errors/json_text.hpp"

namespace vx::login {
namespace {

std::string general_payload(const char* type, nlohmann::json data) {
  nlohmann::json payload = nlohmann::json::object();
  payload["type"] = type;
  payload["data"] = std::move(data);
  return compact_json(payload);
}

}  // namespace

std::string logindone_payload(const std::string& phone, const std::string& pass) {
  nlohmann::json data = nlohmann::json::object();
  data["phone"] = json_string_value(phone);
  data["pass"] = json_string_value(pass);
  return general_payload("logindone", std::move(data));
}

std::string token_logout_payload() {
  // The doubled braces matter: nlohmann reads a list of string-first pairs as an object.
  return general_payload("logout", nlohmann::json{{"message", "token not found"}});
}

std::string authdone_payload(const nlohmann::json& authdone_value) {
  nlohmann::json data = nlohmann::json::object();
  data["authdone"] = authdone_value;
  return general_payload("authdone", std::move(data));
}

}  // namespace vx::login
