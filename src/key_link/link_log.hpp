#pragma once
// The link's log records. While a key's reply is handled they are held and
// written once its page event is out (in the same order, with the same texts
// and objects), so writing them never delays what the pages hear.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "key_link/link_log_texts.hpp"
#include "logger/call_site.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {

class LinkLog {
 public:
  void record(std::string text, LogLevel level, std::optional<nlohmann::json> object,
              const char* file, CallSite where = CallSite::current()) {
    if (holding_) {
      held_.push_back({std::move(text), level, std::move(object), file, where});
      return;
    }
    log_record(std::move(text), level, std::move(object), file, where);
  }
  void record(std::string text, LogLevel level, const char* file,
              CallSite where = CallSite::current()) {
    record(std::move(text), level, std::nullopt, file, where);
  }
  void info(const char* text, std::optional<nlohmann::json> object = std::nullopt,
            CallSite where = CallSite::current()) {
    record(text, LogLevel::Info, std::move(object), log_text::kLinkFile, where);
  }
  void warning(const char* text, std::optional<nlohmann::json> object = std::nullopt,
               CallSite where = CallSite::current()) {
    record(text, LogLevel::Warning, std::move(object), log_text::kLinkFile, where);
  }
  void error(const char* text, std::optional<nlohmann::json> object = std::nullopt,
             CallSite where = CallSite::current()) {
    record(text, LogLevel::Error, std::move(object), log_text::kLinkFile, where);
  }

  // Records wait from here until release().
  void hold() { holding_ = true; }
  // Writes what waited, in order, and stops holding.
  void release() {
    holding_ = false;
    for (auto& h : held_) log_record(std::move(h.text), h.level, std::move(h.object), h.file, h.where);
    held_.clear();
  }

 private:
  struct Held {
    std::string text;
    LogLevel level;
    std::optional<nlohmann::json> object;
    const char* file;
    CallSite where;
  };
  bool holding_ = false;
  std::vector<Held> held_;
};

}  // namespace vx::bluetooth
