/*
 * Runs one labelled window through a launch: close the old one, record the address it is meant
 * for, build it with the injected scripts, wait, then call the engine with the credential.
 * Messages from the engine are handled by kind: chat requests go out over HTTP, and fill state is
 * kept in memory by origin. Fills, chats and state access first compare the window's current host
 * with the expected address, which is why that address is set before the window is built.
 * Destroying the window wipes the address and the saved state.
 */
#include "autofill/credential_view.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "base/errors/json_text.hpp"
#include "channel/http/http_client.hpp"
#include "logger/log_record.hpp"
#include "base/settings/env_settings.hpp"
#include "base/url/url_host.hpp"
#include "autofill/db_event.hpp"
#include "autofill/engine_script.hpp"
#include "autofill/loading_overlay_script.hpp"
#include "autofill/autofill_log.hpp"
#include "base/url/log_origin.hpp"
#include "autofill/task_lock.hpp"
#include "autofill/url_detect.hpp"

namespace vx::autofill {
namespace {

constexpr auto kSavedStateLife = std::chrono::minutes(5);
constexpr const char* kChatPath = "/v1/chat/completions";

// What the native side keeps of the one credential view.
struct ViewSession {
  // Guards expected_url and saved. It is not recursive, so a function holding it must not call
  // credential_view_expected_url or expected_origin, which lock it themselves.
  std::mutex mutex;
  std::optional<std::string> expected_url;
  struct Saved {
    nlohmann::json state;
    std::chrono::system_clock::time_point saved_at;
  };
  std::map<std::string, Saved> saved;  // by origin
  // Atomic and outside the mutex, because the chat task clears it on its own when the request
  // ends.
  std::atomic<bool> chat_in_flight{false};
};

ViewSession& session() {
  static ViewSession s;
  return s;
}

void set_expected_url(std::optional<std::string> url) {
  std::lock_guard lock(session().mutex);
  session().expected_url = std::move(url);
}

bool is_absolute_url(const std::string& url) { return url::parse_url_host(url).has_value(); }

// The view shows the credential's site: the same host, and a host at all (a
// hostless document such as a file or about:blank is nobody's site).
bool shows_expected_site(const std::string& current, const std::optional<std::string>& expected) {
  if (!expected) return false;
  auto host = url::parse_url_host(current);
  if (!host || host->kind == url::UrlHost::Kind::None) return false;
  return url::same_host(current, *expected);
}

// The parser's message for a text that is not an absolute URL.
std::string url_parse_message(const std::string& url) {
  // Without a colon there can be no scheme, so "site.test/login" is reported as relative, while a
  // text with a colon that still fails to parse is reported as invalid.
  if (url.find(':') == std::string::npos) return "relative URL without a base";
  return "invalid absolute URL";
}

// The parser's message without the text it last read: the credential data
// travels in that text and must not reach a log.
std::string parse_error_text(const nlohmann::json::exception& e) {
  std::string text = e.what();
  auto cut = text.find("; last read");
  if (cut != std::string::npos) text.erase(cut);
  return text;
}

// JSON text safe inside a script: U+2028 and U+2029 end a line in older
// script parsers, so they are written as escapes.
std::string script_literal(const nlohmann::json& value) {
  std::string text = compact_json(value);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both characters are three bytes in UTF-8, E2 80 A8 and E2 80 A9. The bound on i + 2 keeps a
    // text that ends in the middle of such a run from being read past its end.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// The engine compares this with the page's own host name, so it is the
// host as the URL Standard writes it ("[::1]" for an IPv6 address).
std::string host_of(const std::string& url) {
  auto host = url::parse_url_host(url);
  return host ? url::serialize_host(*host) : "";
}

std::string text_member(const nlohmann::json& object, const char* key, std::string fallback) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

shell::AppPtr app_or_null(const UtilityEnv& env) {
  // A failed lookup and a handle not set yet both become null here; callers that must tell them
  // apart ask env.app_handle() themselves.
  auto handle = env.app_handle();
  if (!handle || !handle->has_value()) return nullptr;
  return **handle;
}

// The chat request with only the members the engine sends.
std::optional<nlohmann::json> chat_body(const nlohmann::json& body) {
  // The body is built anew rather than edited, so members not named here are dropped. A missing or
  // mistyped required member refuses the whole request instead of being repaired.
  if (!body.is_object()) return std::nullopt;
  auto model = body.find("model");
  auto messages = body.find("messages");
  if (model == body.end() || !model->is_string()) return std::nullopt;
  if (messages == body.end() || !messages->is_array() || messages->empty()) return std::nullopt;
  nlohmann::json out = {{"model", *model}, {"messages", nlohmann::json::array()}};
  for (const auto& m : *messages) {
    // The contains checks must come first: operator[] on a const JSON object does not handle a
    // missing key.
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
        !m["content"].is_string()) {
      return std::nullopt;
    }
    out["messages"].push_back({{"role", m["role"]}, {"content", m["content"]}});
  }
  // These two are optional: absent is fine, but a value that is present and not a number, such as
  // "0.2" in quotes, refuses the request.
  for (const char* key : {"temperature", "max_tokens"}) {
    auto it = body.find(key);
    if (it == body.end()) continue;
    if (!it->is_number()) return std::nullopt;
    out[key] = *it;
  }
  return out;
}

std::string chat_endpoint(std::string base) {
  const std::string path = kChatPath;
  // The size test keeps the unsigned subtraction from wrapping on a short base. A base that
  // already ends in the path is used as it is; otherwise trailing slashes go first, so "base//"
  // becomes "base/v1/chat/completions".
  if (base.size() >= path.size() && base.compare(base.size() - path.size(), path.size(), path) == 0)
    return base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

// Takes its strings and the callback by value, since handle_engine_message returns while the
// request is still running. Each path out of here calls answer exactly once.
Task<void> run_chat(std::string endpoint, std::string key, std::string body,
                    std::function<void(std::string)> answer) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(endpoint);
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + key}};
  request.body = std::move(body);
  request.total_timeout = settings::chat_timeout();
  auto sent = co_await http_send(std::move(request));
  // The slot is freed before the answer goes out, so an engine that reacts to the answer with its
  // next request is not refused.
  session().chat_in_flight = false;
  if (!sent) {
    const AppError& e = sent.error();
    log_record("credential view chat request failed", LogLevel::Warning,
               error_object(e.kind() == AppError::Kind::NetworkError ? e.detail() : e.display()),
               kLogFile);
    // The engine gets a fixed text; the cause goes to the log only.
    answer(compact_json(nlohmann::json{{"error", "request failed"}}));
    co_return;
  }
  if (sent->body_error) {
    answer(compact_json(nlohmann::json{{"error", *sent->body_error}}));
    co_return;
  }
  std::string status_text = sent->status_text();
  auto blank = status_text.find(' ');
  // The number travels in "status", so the text keeps only what follows the first blank: "404 Not
  // Found" gives "Not Found", and a text without a blank gives "".
  answer(compact_json(nlohmann::json{
      {"status", sent->status},
      {"statusText", blank == std::string::npos ? "" : status_text.substr(blank + 1)},
      {"body", sent->body}}));
}

// The current document's origin when it has the expected host, else none.
std::optional<std::string> expected_origin(const UtilityEnv& env) {
  // Any missing link in the chain (app, window, address, matching host) gives none, which callers
  // treat as not being on the credential's site.
  auto app = app_or_null(env);
  if (!app) return std::nullopt;
  auto window = app->get_window(kCredentialViewLabel);
  if (!window) return std::nullopt;
  auto url = window->url();
  if (!url) return std::nullopt;
  if (!shows_expected_site(*url, credential_view_expected_url())) return std::nullopt;
  return url::log_origin(*url);
}

bool saved_state_expired(const ViewSession::Saved& saved) {
  auto now = std::chrono::system_clock::now();
  // The engine's own time stamp counts when it has one: an update keeps it.
  if (saved.state.is_object() && saved.state.contains("ts") && saved.state["ts"].is_number()) {
    auto ts = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(saved.state["ts"].get<std::int64_t>()));
    // The stamp is read as milliseconds since the clock's epoch, so the limit is 300000. The
    // comparison is strict: a state exactly five minutes old is still returned.
    return now - ts > kSavedStateLife;
  }
  return now - saved.saved_at > kSavedStateLife;
}

}  // namespace

shell::WindowConfig credential_view_config(const UtilityEnv& env, const std::string& url) {
  shell::WindowConfig c;
  c.label = kCredentialViewLabel;
  c.url = shell::WindowUrl::external(url);
  c.title = kCredentialViewTitle;
  c.width = 1280;
  c.height = 800;
  c.incognito = true;  // nothing kept, and shares no web process with our pages
  c.user_agent = kCredentialViewUserAgent;
  c.init_scripts = {std::string(loading_overlay_script()), std::string(autofill_engine_script())};
  c.bridge = false;
  c.script_world = kEngineWorld;
  c.world_handler_name = kEngineHandler;
  // The handler lives as long as the window keeps it, so it captures a copy of env and not the
  // reference.
  c.world_handler = [env](std::string message, std::function<void(std::string)> answer) {
    handle_engine_message(env, std::move(message), std::move(answer));
  };
  return c;
}

std::string autofill_call_script(const std::string& credential_data, const std::string& passtype,
                                 bool assisted, const std::string& expected_host) {
  // With exceptions off, a bad text parses to a discarded value, which is not an object either, so
  // one test covers both cases.
  auto fields = nlohmann::json::parse(credential_data, nullptr, false);
  if (!fields.is_object()) fields = nlohmann::json::object();
  // The typeof test makes the call do nothing in a document where the engine has not installed its
  // entry. For {"u":"a"}, "credentials", no assistance and host a.test, the call is
  // f({"u":"a"},"credentials","","a.test").
  return "(function(){var f=window.__vormilexAutofill__;if(typeof f!==\"function\")return;f(" +
         script_literal(fields) + "," + script_literal(passtype) + "," +
         script_literal(assisted ? "native" : "") + "," + script_literal(expected_host) + ");})();";
}

Task<nlohmann::json> launch_credential_webview(const UtilityEnv& env, std::string passesJson,
                                               std::string url) {
  log_record("launch_credential_webview called", LogLevel::Info,
             nlohmann::json{{"url", url::log_origin(url)}}, kLogFile);
  // Waits for the whole launch, fill included. Failures inside it are logged and not returned, so
  // the page gets null for them too.
  co_await fire_and_open_webview(env, std::move(passesJson), std::move(url));
  co_return nullptr;
}

Task<nlohmann::json> trigger_autofill_on_webview(const UtilityEnv& env, std::string credentialData,
                                                 std::string passtype) {
  log_record("trigger_autofill_on_webview called", LogLevel::Info,
             nlohmann::json{{"passtype", passtype}}, kLogFile);
  log_record("trigger_autofill_on_webview called", LogLevel::Info,
             nlohmann::json{{"passtype", passtype}}, kLogFile);
  co_await trigger_autofill_script(env, std::move(credentialData), std::move(passtype));
  co_return nullptr;
}

// env is held by reference across every wait, so the caller must keep it alive until the task
// ends.
Task<void> fire_and_open_webview(const UtilityEnv& env, std::string passes_json, std::string url) {
  // One launch at a time: a launch's engine call must reach its own window.
  auto turn = co_await credential_view_launches().acquire();
  log_record("fire_and_open_webview called", LogLevel::Info,
             nlohmann::json{{"url", url::log_origin(url)}}, kLogFile);

  // A missing app is passed over here because the handle is asked for again below, where the
  // failure is logged.
  if (auto app = app_or_null(env)) {
    if (auto old = app->get_window(kCredentialViewLabel)) {
      (void)old->close();
      co_await env.wait(std::chrono::milliseconds(300));
      // A close the site's page held up must not make the build fail.
      if (auto still = app->get_window(kCredentialViewLabel)) (void)still->destroy();
    }
  }

  // Checked after the old view is closed, so a launch with a bad address still ends the previous
  // view.
  if (!is_absolute_url(url)) {
    log_record("fire_and_open_webview url parse error", LogLevel::Error,
               error_object(url_parse_message(url)), kLogFile);
    co_return;
  }
  // Asked for directly instead of through app_or_null, so a failed lookup and an unset handle get
  // separate log records.
  auto handle = env.app_handle();
  if (!handle) {
    log_record("fire_and_open_webview get_app_handle error", LogLevel::Error,
               error_object(handle.error().display()), kLogFile);
    co_return;
  }
  if (!handle->has_value()) {
    log_record("fire_and_open_webview app handle not initialized", LogLevel::Error, kLogFile);
    co_return;
  }
  const shell::AppPtr app = **handle;
  // Set before the window is built, because the engine may send messages as soon as a document
  // loads, and without an expected address they would be refused. A failed build takes it back.
  set_expected_url(url);
  auto window = app->create_window(credential_view_config(env, url));
  if (!window) {
    set_expected_url(std::nullopt);
    log_record("fire_and_open_webview window build error", LogLevel::Error,
               error_object(window.error().message), kLogFile);
    co_return;
  }
  log_record("fire_and_open_webview window created", LogLevel::Info, kLogFile);
  UtilityEnv handler_env = env;
  (*window)->on_event(
      [handler_env](const shell::WindowEvent& e) { on_launch_webview_closed(handler_env, e); });

  co_await env.wait(std::chrono::seconds(1));

  nlohmann::json value;
  // The window is already open by now: a text that does not parse ends the launch without a fill
  // or a database event, and the view stays up on its address.
  try {
    value = nlohmann::json::parse(passes_json);
  } catch (const nlohmann::json::exception& e) {
    log_record("fire_and_open_webview passes_json parse error", LogLevel::Error,
               error_object(parse_error_text(e)), kLogFile);
    co_return;
  }
  const nlohmann::json empty = nlohmann::json::object();
  // data refers into value or to empty and is not a copy, so both must stay unchanged in this
  // frame while it is used.
  const nlohmann::json& data = value.is_object() && value.contains("data") ? value["data"] : empty;
  std::string weburl = text_member(data, "weburl", "");
  nlohmann::json passes =
      data.is_object() && data.contains("passes") ? data["passes"] : nlohmann::json(nullptr);
  std::string tabid = text_member(data, "tabid", "0");
  std::string clientid = text_member(data, "clientid", "direct");

  // The credential belongs to its own site: that is the host the view must
  // show whenever the engine is called.
  if (passes.is_array() && !passes.empty()) {
    std::string pass_url = text_member(passes[0], "url", "");
    // If the first pass has no absolute address, the launch address stays the expected one.
    if (is_absolute_url(pass_url)) set_expected_url(pass_url);
  }

  co_await open_utility_window_windows(env, weburl, passes, tabid, clientid);
  co_await env.wait(std::chrono::seconds(2));

  // Only the first pass is filled. If the view has moved to another host during the waits,
  // trigger_autofill_script logs that and skips the fill.
  if (passes.is_array() && !passes.empty()) {
    co_await trigger_autofill_script(env, text_member(passes[0], "data", "{}"),
                                     text_member(passes[0], "passtype", "credentials"));
  }
  // Sent with the whole parsed value even when there was no pass to fill or the fill was skipped.
  emit_db_event(env, value);
}

Task<void> trigger_autofill_script(const UtilityEnv& env, std::string credential_data,
                                   std::string passtype) {
  // Read once and used for both the script's host argument and the check below, so the two agree
  // even if the session changes in between.
  auto expected = credential_view_expected_url();
  bool assisted = env.chat_key && !env.chat_key().empty();
  std::string script =
      autofill_call_script(credential_data, passtype, assisted, expected ? host_of(*expected) : "");
  auto app = app_or_null(env);
  if (!app) co_return;
  auto window = app->get_window(kCredentialViewLabel);
  if (!window) co_return;
  // An address that cannot be read counts as a mismatch: the credential is evaluated only after a
  // positive match.
  auto current = window->url();
  if (!current || !shows_expected_site(*current, expected)) {
    log_record("trigger_autofill_script host mismatch", LogLevel::Warning, kLogFile);
    co_return;
  }
  auto done = window->eval(std::move(script));
  if (!done) {
    log_record("trigger_autofill_script error", LogLevel::Error, error_object(done.error().message),
               kLogFile);
  }
}

void on_launch_webview_closed(const UtilityEnv& env, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::Destroyed) return;
  // Wiped before the pages are told, so a page that reacts by launching again does not have its
  // new expected address cleared by this close.
  wipe_credential_view_state();
  env.send_to_frontend("launchwebview-closed", "");
}

void handle_engine_message(const UtilityEnv& env, std::string message,
                           std::function<void(std::string)> answer) {
  // Holds answer by reference, so it must not be used once answer has been moved into run_chat.
  auto reply = [&answer](const nlohmann::json& value) { answer(compact_json(value)); };
  // Tested before parsing and for every kind, so a state_save is bound by the same limit; a
  // message of exactly 262144 bytes still passes.
  if (message.size() > kMaxChatRequestBytes) {
    reply({{"error", "request too large"}});
    return;
  }
  auto request = nlohmann::json::parse(message, nullptr, false);
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string()) {
    reply({{"error", "invalid request"}});
    return;
  }
  const std::string kind = request["kind"].get<std::string>();

  if (kind == "chat") {
    std::string key = env.chat_key ? env.chat_key() : "";
    if (key.empty()) {
      reply({{"error", "no chat key configured"}});
      return;
    }
    if (!expected_origin(env)) {
      reply({{"error", "not the credential's site"}});
      return;
    }
    auto body = chat_body(request.contains("request") ? request["request"] : nlohmann::json());
    if (!body) {
      reply({{"error", "invalid chat request"}});
      return;
    }
    // exchange claims the slot and reports its old value in one step, so of two requests arriving
    // together only one goes on. It comes after the other refusals, which therefore have nothing
    // to release.
    if (session().chat_in_flight.exchange(true)) {
      reply({{"error", "a chat request is already in progress"}});
      return;
    }
    std::string endpoint = chat_endpoint(env.chat_url ? env.chat_url() : settings::chat_url());
    // The slot is taken by now and no task will run to free it, so it is freed here.
    if (!env.spawn) {
      session().chat_in_flight = false;
      reply({{"error", "request failed"}});
      return;
    }
    env.spawn(
        run_chat(std::move(endpoint), std::move(key), compact_json(*body), std::move(answer)));
    return;
  }

  // Worked out before any lock below, since expected_origin takes the session mutex itself.
  auto origin = expected_origin(env);
  if (kind == "state_load") {
    // Read before the session lock, which the expected address takes too.
    const auto expected = credential_view_expected_url();
    const std::string expected_host = expected ? host_of(*expected) : "";
    if (!origin) {
      reply({{"state", nullptr}});
      return;
    }
    std::lock_guard lock(session().mutex);
    auto it = session().saved.find(*origin);
    if (it == session().saved.end()) {
      reply({{"state", nullptr}});
      return;
    }
    // Expiry is checked only on load; a stale entry stays in the map until it is asked for,
    // replaced, cleared or wiped.
    if (saved_state_expired(it->second)) {
      session().saved.erase(it);
      reply({{"state", nullptr}});
      return;
    }
    reply({{"state", it->second.state}, {"host", expected_host}});
    return;
  }
  if (kind == "state_save" || kind == "state_clear") {
    if (origin) {
      std::lock_guard lock(session().mutex);
      // Saving null or leaving out "state" works like state_clear, so no empty entry is kept.
      if (kind == "state_clear" || !request.contains("state") || request["state"].is_null()) {
        session().saved.erase(*origin);
      } else {
        session().saved[*origin] = {request["state"], std::chrono::system_clock::now()};
      }
    }
    // Also the reply when the document is not on the expected host, in which case nothing was
    // stored or erased.
    reply({{"ok", true}});
    return;
  }
  log_record("credential view engine request refused", LogLevel::Warning,
             nlohmann::json{{"kind", kind}}, kLogFile);
  reply({{"error", "unknown request"}});
}

void wipe_credential_view_state() {
  std::lock_guard lock(session().mutex);
  session().expected_url.reset();
  session().saved.clear();
}

std::optional<std::string> credential_view_expected_url() {
  // The copy is made under the lock, so callers can use it after the session has changed.
  std::lock_guard lock(session().mutex);
  return session().expected_url;
}

}  // namespace vx::autofill
