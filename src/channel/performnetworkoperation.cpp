/*
 * Posts an already sealed payload to the given address and turns the answer into an envelope or an
 * error. The platform id and header values are checked before anything is sent, then the status,
 * then the body; the first failure ends the call. Failures from the sending onward are also
 * logged, with the same detail that the returned error carries.
 */
#include "channel/performnetworkoperation.hpp"

#include "channel/channel_log.hpp"
#include "channel/platform_id.hpp"
#include "base/errors/co_try.hpp"
#include "base/errors/json_text.hpp"
#include "channel/http/header_value.hpp"
#include "channel/http/http_client.hpp"

namespace vx {

Task<AppResult<CommonApiResponse>> performnetworkoperation(std::string url, std::string payload,
                                                           std::optional<std::string> token) {
  log_record("front_commands performnetworkoperation called", LogLevel::Info, std::nullopt,
             kChannelLogFile);
  const std::string platform_id = PLATFORMID.read();
  if (platform_id == kUnknownText) {
    co_return err(
        AppError::internal("performnetworkoperation platformid is not set: " + platform_id));
  }
  // A missing token is allowed and just leaves out the Authorization header.
  if (!is_valid_header_value(platform_id) || (token && !is_valid_header_value(*token))) {
    co_return err(AppError::header_parse());
  }

  HttpRequest request;
  request.url = std::move(url);
  // The inner braces make one key and value pair, so the library builds an object, not an array.
  request.body = compact_json(nlohmann::json{{"payload", payload}});
  request.headers = {{"Content-Type", "application/json"},
                     {"platformid", platform_id},
                     {"platformtype", kPlatformType}};
  if (token) request.headers.push_back({"Authorization", *token});
  request.follow_redirects = false;  // the token must not travel elsewhere

  VX_CO_TRY_MAP(HttpResponse response, co_await http_send(std::move(request)),
                [](const AppError& e) {
                  const std::string display = e.display();
                  log_record("performnetworkoperation error: HTTP request failed", LogLevel::Error,
                             nlohmann::json{{"error", display}}, kChannelLogFile);
                  return AppError::internal("HTTP request failed: " + display);
                });
  // Judged before the body, which is not read for an error answer: a 404 ends as "HTTP request
  // failed with status: 404 Not Found".
  if (!response.is_success()) {
    const std::string status = response.status_text();
    log_record("performnetworkoperation error: HTTP request status error", LogLevel::Error,
               nlohmann::json{{"error", status}}, kChannelLogFile);
    co_return err(AppError::internal("HTTP request failed with status: " + status));
  }

  // A body that broke off and one that cannot be read both end up in problem and share one log
  // record and error. With no problem the envelope is set, which the last line relies on.
  std::optional<std::string> problem = response.body_error;
  std::optional<CommonApiResponse> envelope;
  if (!problem) {
    auto read = read_common_api_response(response.body);
    if (read) {
      envelope = std::move(*read);
    } else {
      problem = "error decoding response body: " + read.error();
    }
  }
  if (problem) {
    log_record("performnetworkoperation error: Failed to parse JSON response", LogLevel::Error,
               nlohmann::json{{"error", *problem}}, kChannelLogFile);
    co_return err(AppError::internal("Failed to parse JSON response: " + *problem));
  }
  co_return std::move(*envelope);
}

}  // namespace vx
