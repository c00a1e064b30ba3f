#pragma once
// A page command's arguments as the pages see them: each key with its type
// written in TypeScript, derived from the request object's field table and
// the JSON forms of its members, so the pages' contract follows what the
// native side reads. Records met on the way are described once, by name.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/command_request.hpp"
#include "records/json_forms/forms.hpp"

namespace vx::commands {

struct ArgShape {
  std::string key;
  std::string type;       // a TypeScript type
  bool optional = false;  // the key may be left out
};

// Record name to its fields, in field order.
using RecordShapes = std::map<std::string, std::vector<ArgShape>, std::less<>>;

namespace shape_detail {

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

inline std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace shape_detail

template <class V>
std::string page_type(RecordShapes& records);

template <class R, class Fields>
std::vector<ArgShape> shapes_of(const Fields& fields, RecordShapes& records) {
  std::vector<ArgShape> out;
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using M = std::remove_cvref_t<decltype(std::declval<R&>().*(f.member))>;
          out.push_back({std::string(f.key), page_type<M>(records), forms::kIsOptional<M>});
        };
        (void)one;  // a request without arguments
        (one(field), ...);
      },
      fields);
  return out;
}

template <class V>
std::string page_type(RecordShapes& records) {
  if constexpr (forms::kIsOptional<V>) {
    std::string inner = page_type<typename V::value_type>(records);
    return inner == "unknown" ? inner : inner + " | null";
  } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, UtcDateTime> ||
                       std::is_same_v<V, LocalDateTime>) {
    return "string";
  } else if constexpr (std::is_same_v<V, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<V>) {
    return "number";
  } else if constexpr (shape_detail::IsList<V>::value) {
    std::string item = page_type<typename V::value_type>(records);
    return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
  } else if constexpr (forms::NamedEnum<V>) {
    std::string out;
    for (auto name : forms::EnumTraits<V>::names) {
      if (!out.empty()) out += " | ";
      out += shape_detail::quoted(name);
    }
    return out;
  } else if constexpr (forms::RecordType<V>) {
    const std::string name(forms::RecordTraits<V>::name);
    if (records.find(name) == records.end()) {
      records[name];  // marks it, so a record that holds itself ends here
      records[name] = shapes_of<V>(forms::RecordTraits<V>::fields, records);
    }
    return name;
  } else {
    return "unknown";  // any JSON value
  }
}

// The arguments of a request object, in reading order.
template <class R>
std::vector<ArgShape> request_shape(RecordShapes& records) {
  return shapes_of<R>(R::fields(), records);
}

}  // namespace vx::commands
