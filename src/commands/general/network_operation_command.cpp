/*
 * Sends a page's payload to the back end as a JSON POST and returns the reply with its status
 * code. The address is checked first, then the headers are built, and a failure at either stage
 * returns before anything is sent. Errors come back as plain JSON strings made by fail.
 */
#include "commands/general/network_operation_command.hpp"

#include "channel/platform_id.hpp"
#include "commands/general/http_call.hpp"
#include "commands/general/log_file.hpp"
#include "commands/general/reply_body.hpp"
#include "base/errors/app_error.hpp"
#include "base/errors/co_try.hpp"
#include "base/errors/json_text.hpp"
#include "channel/http/header_value.hpp"
#include "channel/http/http_client.hpp"
#include "logger/log_record.hpp"
#include "base/settings/env_settings.hpp"
#include "base/url/url_host.hpp"

namespace vx::commands {
namespace {

CommandAnswer fail(std::string text) { return err(nlohmann::json(std::move(text))); }

}  // namespace

Task<CommandAnswer> performnetworkoperation(NetworkOperationRequest args) {
  log_record("front_commands performnetworkoperation called", LogLevel::Info, std::nullopt,
             kFrontCommandsLogFile);

  // The page chooses the address, so this comparison with the configured back end has to come
  // before the token is attached and sent.
  if (!url::is_same_https_origin(args.url, settings::backend_url())) {
    co_return fail(kAddressNotAllowedText);
  }

  nlohmann::json body = nlohmann::json::object();
  // The page's value is nested, not sent bare: a payload of {"a":1} goes out as
  // {"payload":{"a":1}}.
  body["payload"] = args.payload;

  HttpRequest request;
  request.method = "POST";
  request.url = args.url;
  request.body = compact_json(body);
  // The call carries the login token: never follow a redirect elsewhere.
  request.follow_redirects = false;
  const AppError header_error = AppError::header_parse();
  request.headers.push_back({"Content-Type", "application/json"});
  // Page text is checked before it becomes a header; a refused value gives the same message here
  // as for the token below.
  if (!is_valid_header_value(args.extension_id)) {
    co_return fail("Network request failed: " + header_error.display());
  }
  request.headers.push_back({"platformid", args.extension_id});
  request.headers.push_back({"platformtype", kPlatformType});
  // Without a token the Authorization header is left out altogether. A given token is sent exactly
  // as received, with no scheme word added.
  if (args.token) {
    if (!is_valid_header_value(*args.token)) {
      co_return fail("Network request failed: " + header_error.display());
    }
    request.headers.push_back({"Authorization", *args.token});
  }

  VX_CO_TRY_MAP(
      HttpResponse response, co_await send_on_blocking_pool(std::move(request)),
      [](const AppError& e) { return nlohmann::json("Network request failed: " + e.display()); });
  if (response.body_error) {
    co_return fail("Failed to read response text: " + *response.body_error);
  }

  nlohmann::json data = reply_body_value(response.body);
  nlohmann::json answer = nlohmann::json::object();
  answer["data"] = std::move(data);
  // The status is not judged here: a 404 reply still counts as a success of the command, with 404
  // in this field for the page to handle.
  answer["status"] = response.status;
  co_return answer;
}

}  // namespace vx::commands
