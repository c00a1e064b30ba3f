#pragma once
// The error of internal operations and the error answer of page commands.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/errors/result.hpp"

namespace vx {

class AppError {
 public:
  // Declared in this order; the order is part of the debug form's meaning.
  enum class Kind {
    DatabaseError,
    PoolError,
    InternalError,
    LockError,
    KeyAgreementError,
    NetworkError,
    HeaderParseError,
    JsonParseError,
    IoError,
    WindowError,
  };

  // Wrapped component errors carry that component's own display text.
  static AppError database(std::string sqlite_text);
  static AppError pool(std::string pool_text);
  static AppError pool_timeout(std::string last_connection_error = {});
  static AppError internal(std::string text);
  static AppError lock(std::string text);
  static AppError key_agreement();
  static AppError network(std::string http_client_text);
  static AppError header_parse();
  static AppError json_parse(std::string reader_text);
  static AppError io(std::string os_text);
  static AppError window(std::string shell_text);

  Kind kind() const { return kind_; }
  // The carried text: the component error's text or the raiser's text.
  const std::string& detail() const { return detail_; }

  std::string display() const;
  // Single-line debug form: `KeyAgreementError`, `InternalError("text")`.
  std::string debug() const;
  // Multi-line debug form: the same content over indented lines.
  std::string debug_pretty() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

std::string_view app_error_kind_name(AppError::Kind kind);

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
using AppResult = Result<T, AppError>;

class ApiError {
 public:
  enum class Kind { InternalError, NetworkError, JsonParseError };

  static ApiError internal(std::string text) { return {Kind::InternalError, std::move(text)}; }
  static ApiError network(std::string text) { return {Kind::NetworkError, std::move(text)}; }
  static ApiError json_parse(std::string text) { return {Kind::JsonParseError, std::move(text)}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  // {"InternalError": text} and its twins.
  nlohmann::json to_value() const;
  std::string to_json() const;
  std::string debug() const;

  bool operator==(const ApiError&) const = default;

 private:
  ApiError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

ApiError api_error_from_app_error(AppError error);

// JSON string values for log objects and event payloads.
nlohmann::json json_string_value(const std::string& text);
nlohmann::json json_string_value(std::string_view text);
nlohmann::json json_string_value(const std::optional<std::string>& text);

// Quotes a text the way debug forms show it: double quotes, usual escapes.
std::string debug_quote(std::string_view text);

}  // namespace vx
