#pragma once
// The one HTTPS client of the program (libcurl underneath). Certificates and
// host names are always verified; the CA bundle, the connect time-out and the
// total time-out come from the settings. A call that times out fails like any
// other send failure.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "POST";  // "POST" or "GET"
  std::string url;
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;                 // POST only
  // Off for every call that carries the login token.
  bool follow_redirects = false;
  // When set, the body goes here piece by piece instead of into
  // HttpResponse::body (large downloads); returning false stops the transfer,
  // which then ends as a body failure.
  std::function<bool(std::string_view)> body_sink;
  // A shorter total time-out than the setting's for this call, if any.
  std::optional<std::chrono::seconds> total_timeout;
  // When set, an answer whose Content-Length is larger is refused as soon as
  // its headers are in, before any of its body is taken (a body without a
  // length is the body sink's to count).
  std::optional<std::uint64_t> max_body_bytes;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
  // Set when the status arrived but the body broke off; the client's
  // description of that failure.
  std::optional<std::string> body_error;
  // Set with body_error when the Content-Length was above max_body_bytes.
  bool body_too_large = false;

  bool is_success() const { return status >= 200 && status <= 299; }
  // "404 Not Found"
  std::string status_text() const;
};

// The kinds of failure before or while the answer arrives.
enum class HttpFailure { Builder, Send, Redirect, Body };

// "error sending request for url (https://…)", then ": " and the transport
// library's own text when there is one.
std::string http_failure_description(HttpFailure kind, const std::string& url,
                                     const std::string& library_text = {});

// Blocks the calling thread. Fails with AppError::network(description) when no
// status arrived, or with AppError::header_parse() for a header value that
// cannot be sent (nothing is sent then).
AppResult<HttpResponse> http_send_blocking(const HttpRequest& request);

// The same on the runtime's blocking pool, so no worker waits on the network.
Task<AppResult<HttpResponse>> http_send(Runtime& rt, HttpRequest request);
// On the runtime of RUNTIME_HANDLE.
Task<AppResult<HttpResponse>> http_send(HttpRequest request);

}  // namespace vx
