#pragma once

// Two field kinds for files that other programs write:
//  - Defaulted<T>: a member that may be missing (it then holds T's empty
//    value) but, when present, must read as T; null is not "missing". A short
//    array form leaves it empty as well.
//  - JsonObject: any JSON object, held as it is (a repeated key keeps its
//    last value); anything else, null included, fails as "a map".

#include <nlohmann/json.hpp>
#include <string>

#include "records/json_forms/kinds.hpp"

namespace vx::forms {

template <class T>
struct Defaulted {
  T value{};
  bool operator==(const Defaulted&) const = default;
};

// The record readers treat it like an optional member: absence is no error.
template <class T>
struct IsOptional<Defaulted<T>> : std::true_type {};

template <class T>
struct Codec<Defaulted<T>> {
  // Read by the record readers: an array form that ends early leaves it empty.
  static constexpr bool kFillsWhenAbsent = true;
  static ValueResult<Defaulted<T>> from_value(nlohmann::json& v) {
    auto r = Codec<T>::from_value(v);
    if (!r) return err(std::move(r).error());
    return Defaulted<T>{std::move(*r)};
  }
  static TextResult<Defaulted<T>> from_text(JsonCursor& c) {
    auto r = Codec<T>::from_text(c);
    if (!r) return err(std::move(r).error());
    return Defaulted<T>{std::move(*r)};
  }
  static void write(std::string& out, const Defaulted<T>& v) { Codec<T>::write(out, v.value); }
  static nlohmann::json to_value(const Defaulted<T>& v) { return Codec<T>::to_value(v.value); }
};

struct JsonObject {
  nlohmann::json value = nlohmann::json::object();
  bool operator==(const JsonObject&) const = default;
};

template <>
struct Codec<JsonObject> {
  static std::string expected() { return "a map"; }
  static ValueResult<JsonObject> from_value(nlohmann::json& v) {
    if (!v.is_object()) return err(invalid_type(describe_value(v), expected()));
    return JsonObject{std::move(v)};
  }
  static TextResult<JsonObject> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p != '{') return err(c.peek_invalid_type(expected()));
    auto r = c.parse_any();
    if (!r) return err(std::move(r).error());
    return JsonObject{std::move(*r)};
  }
  static void write(std::string& out, const JsonObject& v) { append_json_value(out, v.value); }
  static nlohmann::json to_value(const JsonObject& v) { return v.value; }
};

}  // namespace vx::forms
