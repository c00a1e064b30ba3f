/*
 * Runs one HTTPS exchange with libcurl and sorts its outcome into an error or a response.
 * http_send_blocking checks the headers, sets up a fresh easy handle, and lets two callbacks fill
 * the HttpResponse while curl_easy_perform runs. A body that breaks off after the status arrived
 * still yields a response, with body_error set, so a caller has to look at body_error as well as
 * the status. The http_send coroutines run the same function on the blocking pool.
 */
#include "channel/http/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "channel/http/header_value.hpp"
#include "channel/http/http_status_text.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/settings/env_settings.hpp"

namespace vx {
namespace {

// libcurl's global set-up has to finish before the first handle is made; call_once makes threads
// that arrive together wait for it.
void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Borrows both pointers from http_send_blocking, so the response and the request must outlive the
// transfer.
struct BodyTarget {
  std::string* body;
  const std::function<bool(std::string_view)>* sink;
};

// curl takes any count other than the one offered as a write error, so the 0 for a refusing sink
// ends the transfer with CURLE_WRITE_ERROR, which is_body_failure accepts.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<BodyTarget*>(user);
  if (*target->sink) return (*target->sink)(std::string_view(data, size * count)) ? size * count : 0;
  target->body->append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<HttpHeader>*>(user);
  std::string_view line(data, size * count);
  // A new status line (after a redirect or a 100 Continue) starts a new set.
  if (line.starts_with("HTTP/")) {
    headers->clear();
    return size * count;
  }
  // Splitting at the first colon keeps later ones in the value: "Host: a:443\r\n" becomes "Host"
  // and "a:443". The blank line that closes the headers has no colon and is skipped.
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) {
      s.remove_suffix(1);
    }
    return s;
  };
  headers->push_back(
      {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  return size * count;
}

// Consulted only once a status is known. The same time-out code during connecting comes with
// status 0 and stays a send failure.
bool is_body_failure(CURLcode code) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP2:
      return true;
    default:
      return false;
  }
}

// An "http" address is refused by the https-only protocol list as CURLE_UNSUPPORTED_PROTOCOL, and
// so is described as a builder error.
HttpFailure failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return HttpFailure::Builder;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpFailure::Redirect;
    default:
      return HttpFailure::Send;
  }
}

}  // namespace

std::string HttpResponse::status_text() const { return http_status_text(status); }

std::string http_failure_description(HttpFailure kind, const std::string& url,
                                     const std::string& library_text) {
  std::string text;
  switch (kind) {
    case HttpFailure::Builder:
      text = "builder error";
      break;
    case HttpFailure::Send:
      text = "error sending request";
      break;
    case HttpFailure::Redirect:
      text = "error following redirect";
      break;
    case HttpFailure::Body:
      text = "request or response body error";
      break;
  }
  text += " for url (" + url + ")";
  if (!library_text.empty()) text += ": " + library_text;
  return text;
}

AppResult<HttpResponse> http_send_blocking(const HttpRequest& request) {
  // Checked before curl is touched, because curl sends header lines as given and a line break
  // inside one would start another header.
  for (const auto& h : request.headers) {
    if (!is_valid_header_value(h.value) || !is_valid_header_value(h.name)) {
      return err(AppError::header_parse());
    }
  }
  ensure_curl_initialised();
  std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
  if (!easy) {
    return err(AppError::network(
        http_failure_description(HttpFailure::Builder, request.url, "out of memory")));
  }
  CURL* h = easy.get();
  // Starts empty so that, after the transfer, a first byte of 0 tells that curl left no detail and
  // the general text for the code has to serve.
  char error_text[CURL_ERROR_SIZE] = {0};
  HttpResponse response;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its time-outs, which would disturb a process with several
  // threads; these calls run on pool threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The first address and redirect targets have separate protocol lists, so both are limited.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Verification is never switched off; tests trust their own CA instead.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = settings::ca_bundle();
  if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings::connect_timeout().count() * 1000));
  auto total = settings::total_timeout();
  // A request can shorten the limit but not extend it: against a setting of 60 seconds, 10 is used
  // and 90 is ignored.
  if (request.total_timeout && *request.total_timeout < total) total = *request.total_timeout;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count() * 1000));
  if (request.max_body_bytes) {
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(*request.max_body_bytes));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  BodyTarget body_target{&response.body, &request.body_sink};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_target);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the body, so the request must stay unchanged until
    // the transfer ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    return err(AppError::network(
        http_failure_description(HttpFailure::Builder, request.url, "unsupported method")));
  }

  std::unique_ptr<curl_slist, CurlListDeleter> list;
  auto append = [&](const std::string& line) {
    // On success the result is the head of the whole list, on failure null with the old list
    // intact. Ownership is therefore released only after success; a reset without the release
    // would free nodes that the new head still reaches.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
      (void)list.release();
      list.reset(next);
    }
    return next != nullptr;
  };
  bool headers_ok = true;
  for (const auto& header : request.headers) {
    // curl drops "Name:" with nothing after it; "Name;" sends an empty value.
    headers_ok &=
        append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  headers_ok &= append("Expect:");
  // A failed append leaves a header out, so the incomplete list is not sent.
  if (!headers_ok) {
    return err(AppError::network(
        http_failure_description(HttpFailure::Builder, request.url, "out of memory")));
  }
  // The list is not copied either and has to live until curl_easy_perform returns.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  // Stays 0 when no answer arrived, which is what separates a send failure from a body failure
  // below.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  std::string library_text = error_text[0] ? error_text : curl_easy_strerror(code);
  if (code == CURLE_OK) {
    response.status = status;
    return response;
  }
  // Handled apart from is_body_failure, which does not list this code, so that body_too_large can
  // be set too.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    response.status = status;
    response.body_too_large = true;
    response.body_error = http_failure_description(HttpFailure::Body, request.url, library_text);
    return response;
  }
  // A time-out halfway through a 200 answer returns status 200, the part received and body_error;
  // a time-out before any status falls through to the error.
  if (status > 0 && is_body_failure(code)) {
    response.status = status;
    response.body_error = http_failure_description(HttpFailure::Body, request.url, library_text);
    return response;
  }
  return err(
      AppError::network(http_failure_description(failure_kind(code), request.url, library_text)));
}

Task<AppResult<HttpResponse>> http_send(Runtime& rt, HttpRequest request) {
  // The request stays in this frame while the blocking pool works on it; the
  // lambda holds only a pointer (g++ 12 mis-moves rich captures of coroutine
  // lambdas).
  const HttpRequest* req = &request;
  // The pool hands back a default-constructible value; a Result is not one.
  auto result = co_await run_blocking(
      rt, [req]() { return std::optional<AppResult<HttpResponse>>(http_send_blocking(*req)); });
  co_return std::move(*result);
}

Task<AppResult<HttpResponse>> http_send(HttpRequest request) {
  // Held in this frame until the inner call ends, since that call takes the runtime by reference.
  RuntimeHandle rt = get_runtime_handle();
  co_return co_await http_send(*rt, std::move(request));
}

}  // namespace vx
