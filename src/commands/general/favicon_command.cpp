/*
 * Fetches a site's icon through the favicon service and answers with it as text. The domain is
 * checked before it is put into the address, the request is sent, and then transport, status and
 * body failures are tested in that order, so the first one found decides the error text.
 */
#include "commands/general/favicon_command.hpp"

#include <cctype>

#include "commands/general/http_call.hpp"
#include "commands/general/log_file.hpp"
#include "base/errors/app_error.hpp"
#include "channel/http/http_client.hpp"
#include "logger/log_record.hpp"
#include "base/settings/env_settings.hpp"
#include "base/text/base64.hpp"

namespace vx::commands {
namespace {

// The cast matters because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// Keeps letters, digits and four marks, and writes other bytes as two hex digits. In a checked
// domain only the colon is changed: 0x3A gives 3 and 10, hence "%3A".
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Shared by the refused domain, the failed send and the bad status, so all three are logged and
// start with the same prefix.
CommandAnswer request_failed(const std::string& text) {
  log_record("front_commands fetchfavicon error HTTP request failed", LogLevel::Error,
             nlohmann::json{{"error", text}}, kFrontCommandsLogFile);
  return err(nlohmann::json("HTTP request failed: " + text));
}

}  // namespace

bool is_favicon_domain(std::string_view domain) {
  std::string_view host = domain;
  // The split is at the first colon; a second one lands in the port and fails the digit test, so
  // "a:1:2" is refused.
  const auto colon = domain.find(':');
  if (colon != std::string_view::npos) {
    host = domain.substr(0, colon);
    const std::string_view port = domain.substr(colon + 1);
    // At most five digits keeps the sum below at 99999 or less, so it cannot overflow before the
    // range check.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
  }
  if (host.size() > 253) return false;
  for (char c : host) {
    if (!is_host_char(c)) return false;
  }
  return true;
}

std::string favicon_request_url(std::string_view base_url, std::string_view domain) {
  // Trailing slashes are dropped because the path added next begins with one.
  std::string base(base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/s2/favicons?sz=64&domain=" + percent_encode(domain);
}

Task<CommandAnswer> fetchfavicon(FaviconRequest favicon) {
  const std::string domain = std::move(favicon.domain);
  if (!is_favicon_domain(domain)) co_return request_failed("not a host name");

  HttpRequest request;
  request.method = "GET";
  request.url = favicon_request_url(settings::favicon_url(), domain);
  auto sent = co_await send_on_blocking_pool(std::move(request));
  if (!sent) {
    const AppError& e = sent.error();
    // A network error contributes its detail alone, other kinds their display text.
    co_return request_failed(e.kind() == AppError::Kind::NetworkError ? e.detail() : e.display());
  }
  const HttpResponse& response = *sent;
  // Tested before the body error, so a reply with a bad status and an unreadable body is reported
  // by its status.
  if (!response.is_success()) co_return request_failed("status " + response.status_text());
  if (response.body_error) {
    log_record("front_commands fetchfavicon error Failed to read bytes", LogLevel::Error,
               nlohmann::json{{"error", *response.body_error}}, kFrontCommandsLogFile);
    co_return err(nlohmann::json("Failed to read bytes: " + *response.body_error));
  }
  co_return nlohmann::json("data:image/png;base64," + base64_standard_encode(response.body));
}

}  // namespace vx::commands
