/*
 * Builds the two error values and renders them as text or JSON. An AppError pairs a kind with a
 * carried text and comes from the named factories, since its constructor is private; the text is
 * stored bare, and display() or the debug forms add the kind when asked.
 * api_error_from_app_error() narrows an AppError to the three kinds an ApiError has. Both debug
 * forms rely on debug_quote() for escaping.
 */
#include "base/errors/app_error.hpp"

#include <cstdio>
#include <optional>

namespace vx {

AppError AppError::database(std::string t) { return {Kind::DatabaseError, std::move(t)}; }
AppError AppError::pool(std::string t) { return {Kind::PoolError, std::move(t)}; }
AppError AppError::pool_timeout(std::string last) {
  std::string text = "timed out waiting for connection";
  // An empty last error leaves out the colon too; "refused" gives "timed out waiting for
  // connection: refused".
  if (!last.empty()) text += ": " + last;
  return {Kind::PoolError, std::move(text)};
}
AppError AppError::internal(std::string t) { return {Kind::InternalError, std::move(t)}; }
AppError AppError::lock(std::string t) { return {Kind::LockError, std::move(t)}; }
// Carries no text, which is why display() and both debug forms treat this kind apart.
AppError AppError::key_agreement() { return {Kind::KeyAgreementError, {}}; }
AppError AppError::network(std::string t) { return {Kind::NetworkError, std::move(t)}; }
AppError AppError::header_parse() {
  return {Kind::HeaderParseError, "failed to parse header value"};
}
AppError AppError::json_parse(std::string t) { return {Kind::JsonParseError, std::move(t)}; }
AppError AppError::io(std::string t) { return {Kind::IoError, std::move(t)}; }
AppError AppError::window(std::string t) { return {Kind::WindowError, std::move(t)}; }

std::string_view app_error_kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::DatabaseError: return "DatabaseError";
    case AppError::Kind::PoolError: return "PoolError";
    case AppError::Kind::InternalError: return "InternalError";
    case AppError::Kind::LockError: return "LockError";
    case AppError::Kind::KeyAgreementError: return "KeyAgreementError";
    case AppError::Kind::NetworkError: return "NetworkError";
    case AppError::Kind::HeaderParseError: return "HeaderParseError";
    case AppError::Kind::JsonParseError: return "JsonParseError";
    case AppError::Kind::IoError: return "IoError";
    case AppError::Kind::WindowError: return "WindowError";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new kind lacks its case.
  return "InternalError";
}

std::string AppError::display() const {
  switch (kind_) {
    case Kind::DatabaseError: return "Database error: " + detail_;
    case Kind::PoolError: return "Connection pool error: " + detail_;
    case Kind::InternalError: return "Internal error: " + detail_;
    case Kind::LockError: return "Lock error: " + detail_;
    case Kind::KeyAgreementError: return "Key agreement error";
    case Kind::NetworkError: return "Network request failed: " + detail_;
    case Kind::HeaderParseError: return "Invalid Header value: " + detail_;
    case Kind::JsonParseError: return "Failed to parse JSON: " + detail_;
    case Kind::IoError: return "I/O error: " + detail_;
    case Kind::WindowError: return "Window system error: " + detail_;
  }
  return detail_;
}

// Works byte by byte: the two characters a" become "a\"" with the outer quotes included. The
// view's length counts, not a terminator, so a NUL inside the text is escaped and does not end it.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up are not negative; as signed values they would pass
  // the < 0x20 test, and UTF-8 sequences would be torn into escapes.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string AppError::debug() const {
  std::string name(app_error_kind_name(kind_));
  if (kind_ == Kind::KeyAgreementError) return name;
  return name + "(" + debug_quote(detail_) + ")";
}

std::string AppError::debug_pretty() const {
  std::string name(app_error_kind_name(kind_));
  if (kind_ == Kind::KeyAgreementError) return name;
  // Line breaks inside the detail are escaped by debug_quote(), so this form has three lines
  // whatever the text holds.
  return name + "(\n    " + debug_quote(detail_) + ",\n)";
}

nlohmann::json ApiError::to_value() const {
  // The last arm takes whatever is not one of the first two, so a kind added to ApiError needs its
  // own arm here and in debug(), or it is shown as JsonParseError.
  const char* key = kind_ == Kind::InternalError  ? "InternalError"
                    : kind_ == Kind::NetworkError ? "NetworkError"
                                                  : "JsonParseError";
  return nlohmann::json::object({{key, text_}});
}

std::string ApiError::to_json() const {
  // The replace handler puts U+FFFD for invalid UTF-8, where the default handler would throw.
  return to_value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ApiError::debug() const {
  const char* name = kind_ == Kind::InternalError  ? "InternalError"
                     : kind_ == Kind::NetworkError ? "NetworkError"
                                                   : "JsonParseError";
  return std::string(name) + "(" + debug_quote(text_) + ")";
}

ApiError api_error_from_app_error(AppError error) {
  switch (error.kind()) {
    // Takes detail(), not display(), so the page gets the text without the "Internal error: "
    // prefix.
    case AppError::Kind::InternalError: return ApiError::internal(error.detail());
    case AppError::Kind::NetworkError: return ApiError::network(error.detail());
    case AppError::Kind::JsonParseError: return ApiError::json_parse(error.detail());
    // The other seven kinds lose their text here; a caller that needs it must log the AppError
    // before converting.
    default: return ApiError::internal("Unexpected error");
  }
}

nlohmann::json json_string_value(const std::string& text) { return nlohmann::json(text); }
nlohmann::json json_string_value(std::string_view text) { return nlohmann::json(std::string(text)); }
nlohmann::json json_string_value(const std::optional<std::string>& text) {
  // No text becomes JSON null, while an empty text stays an empty JSON string.
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace vx
