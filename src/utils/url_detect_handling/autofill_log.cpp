/*
 * Offers a record path through write_log_record and a console path through the spdlog facade, each
 * of which first shows the observer a copy. log_origin shortens addresses for use in such texts.
 * The observer and its mutex are function-local statics, so they exist from their first use on.
 */
#include "utils/url_detect_handling/autofill_log.hpp"

#include <mutex>

#include "utils/logger/console_facade.hpp"
#include "utils/logger/write_log_record.hpp"
#include "utils/url/url_host.hpp"

namespace vx::autofill {
namespace {

std::mutex& observer_mutex() {
  static std::mutex m;
  return m;
}
std::function<void(const LoggedRecord&)>& observer() {
  static std::function<void(const LoggedRecord&)> o;
  return o;
}

void observe(const LoggedRecord& record) {
  std::function<void(const LoggedRecord&)> o;
  {
    std::lock_guard lock(observer_mutex());
    // The function is copied under the lock and called after it is released, so an observer may
    // itself log or set another observer without a deadlock. A call already under way can
    // therefore finish after the observer was replaced.
    o = observer();
  }
  if (o) o(record);
}

}  // namespace

void autofill_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
                  CallSite where) {
  observe(LoggedRecord{message, level, object, false});
  write_log_record(std::move(message), level, std::move(object), std::string(kLogFile),
                   static_cast<std::uint32_t>(where.line()));
}

void autofill_console(LogLevel level, std::string text) {
  observe(LoggedRecord{text, level, std::nullopt, true});
  auto facade = facade_logger("vormilex_desktop_lib");
  switch (level) {
    case LogLevel::Error:
      facade->error("{}", text);
      break;
    case LogLevel::Warning:
      facade->warn("{}", text);
      break;
    // Debug and trace texts have no case of their own and are written at info level.
    default:
      facade->info("{}", text);
      break;
  }
}

nlohmann::json error_object(const std::string& text) { return nlohmann::json{{"error", text}}; }

std::string log_origin(const std::string& url) {
  auto parsed = url::parse_url(url);
  if (!parsed) return "[invalid url]";
  // Without a host only the scheme is kept, as in "about:" for "about:blank", so the rest of the
  // address stays out of the log.
  if (parsed->host.kind == url::UrlHost::Kind::None) return parsed->scheme + ":";
  std::string out = parsed->scheme + "://" + url::serialize_host(parsed->host);
  if (parsed->port) out += ":" + std::to_string(*parsed->port);
  return out;
}

void set_log_observer(std::function<void(const LoggedRecord&)> o) {
  std::lock_guard lock(observer_mutex());
  observer() = std::move(o);
}

}  // namespace vx::autofill
