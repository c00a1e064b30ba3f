/*
 * Decides which spdlog records go on to write_log_record and converts their level and source for
 * it. Loggers made by facade_logger share one ForwardingSink, which hands records to the installed
 * FacadeSink; that sink asks its LogFilter first and then drops framework records by logger name
 * or source path. init_logger builds the filter, installs the sink and makes the program's logger
 * the spdlog default. Until a sink is installed, records end in the forwarding sink without an
 * error.
 */
#include "logger/console_facade.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "logger/write_log_record.hpp"
#include "base/settings/env_settings.hpp"

namespace vx {
namespace {

// The desktop shell's own libraries (window, web view, shell); their records
// are framework noise unless asked for at Trace.
constexpr std::array<std::string_view, 3> kShellLibraries = {"gtk", "webkit", "glib"};
constexpr std::string_view kInstrumentationLibrary = "opentelemetry";

// The result is a view into the same characters, so the caller's text must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ok separates text that failed to parse from a valid "off", since level is empty in both cases.
struct ParsedLevel {
  bool ok = false;
  std::optional<spdlog::level::level_enum> level;  // none: off
};

// spdlog's level names, "warning" and "error" besides "warn" and "err".
ParsedLevel parse_level(std::string_view text) {
  std::string t(text);
  // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
  // which is undefined behaviour.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  // Must come before from_str, whose off answer is treated below as a failed parse.
  if (t == "off") return {true, std::nullopt};
  if (t == "warning") return {true, spdlog::level::warn};
  if (t == "error") return {true, spdlog::level::err};
  auto level = spdlog::level::from_str(t);
  // from_str answers off for any unknown name.
  if (level == spdlog::level::off) return {};
  return {true, level};
}

LogLevel mapped_level(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return LogLevel::Trace;
    case spdlog::level::debug:
      return LogLevel::Debug;
    case spdlog::level::info:
      return LogLevel::Info;
    case spdlog::level::warn:
      return LogLevel::Warning;
    // err and critical both become Error.
    default:
      return LogLevel::Error;
  }
}

// Records reach the installed FacadeSink through this one forwarding sink,
// so loggers made before init_logger pick it up later.
class ForwardingSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    // The pointer is copied under the lock and used after it, so uninstall cannot destroy the sink
    // during a write, and a slow write does not block other threads on this mutex.
    std::shared_ptr<FacadeSink> target;
    {
      std::lock_guard lock(mutex_);
      target = installed_;
    }
    if (target) target->log(msg);
  }
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  bool install(std::shared_ptr<FacadeSink> sink) {
    std::lock_guard lock(mutex_);
    if (installed_) return false;
    installed_ = std::move(sink);
    return true;
  }
  void uninstall() {
    std::lock_guard lock(mutex_);
    installed_.reset();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<FacadeSink> installed_;
};

std::shared_ptr<ForwardingSink>& forwarding_sink() {
  static auto sink = std::make_shared<ForwardingSink>();
  return sink;
}

std::mutex g_loggers_mutex;

}  // namespace

LogFilter LogFilter::parse(std::string_view directives_text) {
  LogFilter filter;
  while (!directives_text.empty()) {
    auto comma = directives_text.find(',');
    std::string_view part = trimmed(directives_text.substr(0, comma));
    directives_text =
        comma == std::string_view::npos ? std::string_view() : directives_text.substr(comma + 1);
    // Empty parts are ignored: "info,,gtk=warn," gives two directives, a bare info and warn for
    // gtk.
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (auto parsed = parse_level(part); parsed.ok) {
        filter.directives_.push_back({std::nullopt, parsed.level});
      }
      continue;
    }
    std::string_view target = trimmed(part.substr(0, eq));
    auto parsed = parse_level(trimmed(part.substr(eq + 1)));
    if (target.empty() || !parsed.ok) continue;
    filter.directives_.push_back({std::string(target), parsed.level});
  }
  return filter;
}

void LogFilter::switch_off(const std::string& target) {
  directives_.erase(std::remove_if(directives_.begin(), directives_.end(),
                                   [&](const LogDirective& d) { return d.target == target; }),
                    directives_.end());
  directives_.push_back({target, std::nullopt});
}

bool LogFilter::admits(spdlog::level::level_enum level, std::string_view target) const {
  // A matching target beats a bare level wherever either stands in the list. With "gtk=warn,info",
  // a record of gtk.window at info is held to warn and refused, while one of another target passes
  // at info.
  const LogDirective* best = nullptr;
  std::size_t best_length = 0;
  for (const auto& d : directives_) {
    if (!d.target) {
      // Of several bare levels the last one holds.
      if (!best || !best->target) best = &d;
      continue;
    }
    // A target shorter than the directive's yields a shorter substring and so cannot match. The >=
    // lets the later of two equally long directives win.
    if (target.substr(0, d.target->size()) == *d.target &&
        (!best || !best->target || d.target->size() >= best_length)) {
      best = &d;
      best_length = d.target->size();
    }
  }
  if (!best || !best->level) return false;
  return level >= *best->level && level != spdlog::level::off;
}

bool FacadeSink::enabled(spdlog::level::level_enum level, std::string_view target) const {
  return filter_.admits(level, target);
}

void FacadeSink::filter_framework_log_records(const spdlog::details::log_msg& record) {
  std::string_view target(record.logger_name.data(), record.logger_name.size());
  if (!enabled(record.level, target)) return;
  std::string file = record.source.filename ? record.source.filename : "";
  // The record's own level counts here, not the filter's: an admitted gtk record at trace goes on,
  // one at info is dropped.
  if (record.level != spdlog::level::trace) {
    for (std::string_view lib : kShellLibraries) {
      if (target.substr(0, lib.size()) == lib) return;
      // The search goes on after a hit that is not a whole path start. In "/src/libgtk/gtk-4/a.c"
      // the first "gtk" follows a "b" and is passed over; the second stands between "/" and "-"
      // and drops the record.
      for (std::size_t at = file.find(lib); at != std::string::npos; at = file.find(lib, at + 1)) {
        if (at > 0 && file[at - 1] == '/' && at + lib.size() < file.size() &&
            file[at + lib.size()] == '-') {
          return;
        }
      }
    }
    if (target.substr(0, kInstrumentationLibrary.size()) == kInstrumentationLibrary) return;
  }
  std::string message(record.payload.data(), record.payload.size());
  std::optional<std::uint32_t> line = 0;
  if (record.source.filename && record.source.line > 0) {
    line = static_cast<std::uint32_t>(record.source.line);
  }
  write_log_record(std::move(message), mapped_level(record.level), std::nullopt,
                   record.source.filename ? file : std::string("unknown"), line);
}

AppResult<Unit> init_logger() {
  auto variable = settings::env(kLogFilterVariable).value_or("info");
  LogFilter filter = LogFilter::parse(variable);
  // Has to follow the parse, so that it replaces an entry such as "libcurl=trace" from the
  // variable.
  filter.switch_off(kHttpClientTarget);
  filter.switch_off(kWebSocketTarget);
  auto sink = std::make_shared<FacadeSink>(std::move(filter));
  if (!forwarding_sink()->install(sink)) {
    return err(AppError::internal(
        "attempted to set a logger after the logging system was already initialized"));
  }
  auto program = facade_logger(kProgramTarget);
  spdlog::set_default_logger(program);
  return Unit{};
}

std::shared_ptr<spdlog::logger> facade_logger(const std::string& target) {
  // Held over lookup and registration, because register_logger throws when two threads both add
  // the same name.
  std::lock_guard lock(g_loggers_mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = std::make_shared<spdlog::logger>(target, forwarding_sink());
  // A new spdlog logger starts at info and would discard debug and trace records before the filter
  // saw them.
  logger->set_level(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

namespace logger::testing {
void uninstall_facade_sink() { forwarding_sink()->uninstall(); }
}  // namespace logger::testing

}  // namespace vx
