/*
 * Hands personal information to the pages as a db-event, downloads the update manifest and gives
 * constant answers to the status commands. The download checks transport, status, body and JSON in
 * that order and returns the first failure as plain text.
 */
#include "autofill/side_commands.hpp"

#include "base/errors/json_text.hpp"
#include "channel/http/http_client.hpp"

namespace vx::autofill {

nlohmann::json sendpersonalinfotoutility(const UtilityEnv& env,
                                         const std::string& personalinfojson) {
  // The text is not parsed here, so malformed JSON still goes out, as an ordinary string.
  nlohmann::json event = {{"data", personalinfojson},
                          {"model", "PersonalInfo"},
                          {"purpose", "personalinfoupdate"},
                          {"result", "ok"}};
  env.send_to_frontend("db-event", compact_json(event));
  return nullptr;
}

Task<Result<nlohmann::json, std::string>> get_utility_update_info(std::string update_host) {
  while (!update_host.empty() && update_host.back() == '/') update_host.pop_back();
  HttpRequest request;
  request.method = "GET";
  // The path brings its own leading slash and the host has lost its trailing ones, so "host" and
  // "host//" both give "host/utility/update_utility.json".
  request.url = update_host + kUtilityManifestPath;
  auto sent = co_await http_send(std::move(request));
  if (!sent) {
    const AppError& e = sent.error();
    co_return err(e.kind() == AppError::Kind::NetworkError ? e.detail() : e.display());
  }
  const HttpResponse& response = *sent;
  // A missing or broken manifest often comes as an error page: only a 2xx
  // reply counts, whatever its body says.
  if (!response.is_success()) {
    co_return err("HTTP request failed: status " + response.status_text());
  }
  // A success status does not rule out a body error, so this is checked before the body is parsed.
  if (response.body_error) co_return err(*response.body_error);
  try {
    // parse throws on an empty or malformed body and on extra text after the value; the handler
    // below turns that into the error result.
    co_return nlohmann::json::parse(response.body);
  } catch (const nlohmann::json::exception& e) {
    co_return err(std::string("error decoding response body: ") + e.what());
  }
}

nlohmann::json get_utility_connected() { return {{"connected", false}, {"version", nullptr}}; }
nlohmann::json launch_utility_assist() { return nullptr; }
nlohmann::json check_utility_installed() { return false; }

}  // namespace vx::autofill
