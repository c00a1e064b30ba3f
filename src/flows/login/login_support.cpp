/*
 * Renders errors and request members as text. The display and debug forms of an ApiError word its
 * kind separately, so a new kind needs a case in both switches. Request objects are put together
 * by hand because a default nlohmann object would sort the keys.
 */
#include "flows/login/login_support.hpp"

#include "base/errors/json_text.hpp"

namespace vx::login {
namespace {

const char* kind_name(ApiError::Kind kind) {
  switch (kind) {
    case ApiError::Kind::InternalError:
      return "InternalError";
    case ApiError::Kind::NetworkError:
      return "NetworkError";
    case ApiError::Kind::JsonParseError:
      return "JsonParseError";
  }
  return "InternalError";
}

}  // namespace

std::string api_error_display(const ApiError& error) {
  switch (error.kind()) {
    case ApiError::Kind::InternalError:
      return "Internal error: " + error.text();
    case ApiError::Kind::NetworkError:
      return "Network request failed: " + error.text();
    case ApiError::Kind::JsonParseError:
      return "Failed to parse JSON: " + error.text();
  }
  return error.text();
}

std::string api_error_debug_pretty(const ApiError& error) {
  return std::string(kind_name(error.kind())) + "(\n    " + debug_quote(error.text()) + ",\n)";
}

std::string ordered_request_text(
    std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) text += ",";
    first = false;
    // Key and value are each serialized as JSON, which supplies the quotes and escapes. Members
    // a=x and b=y give {"a":"x","b":"y"}, and an empty list gives {}.
    text += compact_json(nlohmann::json(key));
    text += ":";
    text += compact_json(json_string_value(value));
  }
  text += "}";
  return text;
}

nlohmann::json ok_object() { return nlohmann::json{{"result", "ok"}}; }

}  // namespace vx::login
