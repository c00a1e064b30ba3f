/*
 * Reads a request text into a JsonRequest with a purpose, a model and free-form data. The text may
 * be an object with those three names or an array of three elements in that order.
 * read_json_request parses first, noting repeated fields on the way, and then turns the names into
 * enum values through read_purpose and read_model. The first problem found is returned as a text,
 * and JSON parser exceptions are turned into such a text as well.
 */
#include "database/process_frontend_request/json_request.hpp"

#include <optional>
#include <set>

namespace vx {
namespace {

// Words a value for an error message: 5 gives "integer `5`", while arrays and objects are named by
// kind without their content.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      // With the replace handler, dump substitutes invalid UTF-8 instead of throwing.
      return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

template <class E, std::size_t N>
std::string unknown_variant(const std::string& name, const std::array<E, N>& all,
                            std::string_view (*name_of)(E)) {
  // For the names A and B and the input x this gives "unknown variant `x`, expected one of `A`,
  // `B`".
  std::string text = "unknown variant `" + name + "`, expected one of ";
  bool first = true;
  for (auto e : all) {
    if (!first) text += ", ";
    first = false;
    text += "`" + std::string(name_of(e)) + "`";
  }
  return text;
}

// A unit variant travels as its name, or as {"name": null}.
template <class E, std::size_t N>
Result<E, std::string> read_unit_variant(const nlohmann::json& v, const std::array<E, N>& all,
                                         std::string_view (*name_of)(E),
                                         std::optional<E> (*from_name)(std::string_view)) {
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1) {
    // The value is checked before the name is looked up, so {"x": 5} reports "invalid type:
    // integer `5`, expected unit" even when x is not a known name.
    auto it = v.begin();
    if (!it.value().is_null()) {
      return err("invalid type: " + describe(it.value()) + ", expected unit");
    }
    name = it.key();
  } else {
    // Reached for numbers, booleans, null, arrays, and objects that are empty or have several
    // members.
    return err(std::string("expected value"));
  }
  if (auto e = from_name(name)) return *e;
  return err(unknown_variant(name, all, name_of));
}

Result<RequestPurpose, std::string> read_purpose(const nlohmann::json& v) {
  return read_unit_variant<RequestPurpose>(v, kAllRequestPurposes, &request_purpose_name,
                                           &request_purpose_from_name);
}

Result<RequestModel, std::string> read_model(const nlohmann::json& v) {
  return read_unit_variant<RequestModel>(v, kAllRequestModels, &request_model_name,
                                         &request_model_from_name);
}

// "[json.exception.parse_error.101] parse error at ...; last read: '...'"
// -> "parse error at ...". The text goes into a log record; the piece of the
// request it quotes may be part of a token or a pass.
std::string reader_error_text(std::string text) {
  if (!text.empty() && text.front() == '[') {
    auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  // Everything from the quoted piece to the end goes, including the "expected" hint that the
  // parser may add after it.
  auto quoted = text.find("; last read: ");
  if (quoted != std::string::npos) text.erase(quoted);
  return text;
}

}  // namespace

Result<JsonRequest, std::string> read_json_request(std::string_view text) {
  bool root_is_object = false;
  std::set<std::string> seen;
  // nlohmann::json silently keeps the last value of a repeated key, so duplicates have to be
  // caught during parsing; the finished object no longer shows them.
  std::optional<std::string> duplicate;
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(
        text.begin(), text.end(),
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) {
            root_is_object = true;
          }
          // Depth 1 keys belong to the root object. A "data" key nested deeper has a greater depth
          // and is not counted.
          if (root_is_object && depth == 1 && event == nlohmann::json::parse_event_t::key) {
            const auto key = parsed.get<std::string>();
            const bool ours = key == "purpose" || key == "model" || key == "data";
            // Only the first repeat is kept: for the keys purpose, data, data, purpose the error
            // names data. Other keys may repeat freely.
            if (ours && !seen.insert(key).second && !duplicate) duplicate = key;
          }
          // Returning false would drop the value from the result.
          return true;
        });
  } catch (const nlohmann::json::exception& e) {
    return err(reader_error_text(e.what()));
  }
  // Checked after parsing, so malformed text is reported as a parse error even if a field was
  // repeated before the bad spot.
  if (duplicate) return err("duplicate field `" + *duplicate + "`");

  JsonRequest request;
  if (root.is_object()) {
    // A member of the wrong form is reported before a missing one.
    if (root.contains("purpose")) {
      auto purpose = read_purpose(root["purpose"]);
      if (!purpose) return err(std::move(purpose).error());
      request.purpose = *purpose;
    }
    if (root.contains("model")) {
      auto model = read_model(root["model"]);
      if (!model) return err(std::move(model).error());
      request.model = *model;
    }
    // Tests presence, not content, so "data": null is accepted. With several fields missing, the
    // first in this order is named.
    for (const char* key : {"purpose", "model", "data"}) {
      if (!root.contains(key)) return err("missing field `" + std::string(key) + "`");
    }
    // Must follow the check above, since operator[] would insert a null for a missing key.
    request.data = std::move(root["data"]);
    return request;
  }
  if (root.is_array()) {
    // Here the length is checked before the element types: two elements give "invalid length 2",
    // whatever they hold.
    if (root.size() < 3) {
      return err("invalid length " + std::to_string(root.size()) +
                 ", expected struct JsonRequest with 3 elements");
    }
    if (root.size() > 3) return err(std::string("trailing characters"));
    auto purpose = read_purpose(root[0]);
    if (!purpose) return err(std::move(purpose).error());
    auto model = read_model(root[1]);
    if (!model) return err(std::move(model).error());
    request.purpose = *purpose;
    request.model = *model;
    request.data = std::move(root[2]);
    return request;
  }
  // Left for a root that is a scalar or null: 7 gives "invalid type: integer `7`, expected struct
  // JsonRequest".
  return err("invalid type: " + describe(root) + ", expected struct JsonRequest");
}

}  // namespace vx
