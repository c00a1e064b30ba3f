#pragma once

// Entry points of the JSON forms: the four operations of any record or kind,
// and the reading of a page command's argument.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "records/json_forms/enum_kind.hpp"
#include "records/json_forms/json_value_text.hpp"
#include "records/json_forms/kinds.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx::forms {

// Value reader: takes the value over; failures carry no position.
template <class T>
ValueResult<T> read_value(nlohmann::json value) {
  return Codec<T>::from_value(value);
}

// Text reader: exactly one value, white space around it allowed; failures end
// with " at line L column C".
template <class T>
ValueResult<T> read_text(std::string_view text) {
  JsonCursor c(text);
  auto r = Codec<T>::from_text(c);
  if (!r) return err(r.error().text());
  if (auto end = c.end(); !end) return err(end.error().text());
  return std::move(*r);
}

// Text writer: compact, fields in declaration order.
template <class T>
std::string write_text(const T& value) {
  std::string out;
  Codec<T>::write(out, value);
  return out;
}

// Value writer: an in-memory object (members in ascending key order).
template <class T>
nlohmann::json write_value(const T& value) {
  return Codec<T>::to_value(value);
}

// Reads argument `key` of page command `command` from the call's arguments.
// An absent key is none for an optional T and a failure otherwise. Failures
// read "invalid args `key` for command `command`: <reader text>".
template <class T>
ValueResult<T> arg_from_command(const nlohmann::json& args, std::string_view command,
                                std::string_view key) {
  auto prefix = [&] {
    std::string p = "invalid args `";
    p += key;
    p += "` for command `";
    p += command;
    p += "`: ";
    return p;
  };
  const nlohmann::json* found = nullptr;
  if (args.is_object()) {
    auto it = args.find(std::string(key));
    if (it != args.end()) found = &*it;
  }
  if (found == nullptr) {
    if constexpr (kIsOptional<T>) {
      return T{};
    } else {
      std::string text = prefix() + "command ";
      text += command;
      text += " missing required key ";
      text += key;
      return err(std::move(text));
    }
  }
  // The shell's value has no nesting bound of its own; refuse what the text
  // readers would refuse before copying it.
  if (nesting_reaches(*found, JsonCursor::kDepthLimit))
    return err(prefix() + "recursion limit exceeded");
  nlohmann::json copy = *found;
  auto r = Codec<T>::from_value(copy);
  if (!r) return err(prefix() + r.error());
  return r;
}

}  // namespace vx::forms
