#pragma once

// Enumerations of named variants without data. A variant travels as its name,
// or as an object whose one member is keyed by the name and holds null.
//
//   template <> struct vx::forms::EnumTraits<MyEnum> {
//     static constexpr std::array<std::string_view, 2> names = {"A", "B"};
//   };
// The enumerators must be 0, 1, ... in the order of `names`.

#include <array>
#include <string_view>

#include "records/json_forms/kinds.hpp"

namespace vx::forms {

template <class E>
struct EnumTraits;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumTraits<E>::names;
};

template <NamedEnum E>
std::string_view enum_name(E value) {
  return EnumTraits<E>::names[static_cast<std::size_t>(value)];
}

template <NamedEnum E>
ValueResult<E> enum_from_name(std::string_view name) {
  const auto& names = EnumTraits<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return err(unknown_variant(name, names.data(), names.size()));
}

template <NamedEnum E>
struct Codec<E> {
  static std::string expected() { return "string or map"; }

  static ValueResult<E> from_value(nlohmann::json& v) {
    if (v.is_string()) return enum_from_name<E>(v.get_ref<const std::string&>());
    if (v.is_object()) {
      if (v.size() != 1) return err(invalid_value("map", "map with a single key"));
      auto it = v.begin();
      auto r = enum_from_name<E>(it.key());
      if (!r) return r;
      if (!it.value().is_null()) return err(invalid_type(describe_value(it.value()), "unit"));
      return r;
    }
    return err(invalid_type(describe_value(v), expected()));
  }

  // From text: a name, or {"Name": null}; anything else is "expected value".
  static TextResult<E> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p == '"') {
      c.eat();
      auto s = c.parse_string_body();
      if (!s) return err(std::move(s).error());
      auto r = enum_from_name<E>(*s);
      if (!r) return err(c.error_here(std::move(r).error()));
      return *r;
    }
    if (*p != '{') return err(c.error_peek("expected value"));
    if (!c.enter()) return err(c.depth_error());
    c.eat();
    auto r = read_unit_object(c);
    c.leave();
    if (!r) return r;
    const int q = c.skip_ws_peek();
    if (q == '}') {
      c.eat();
      return r;
    }
    if (q < 0) return err(c.error_here("EOF while parsing an object"));
    return err(c.error_here("expected value"));
  }

  static void write(std::string& out, E v) { append_json_string(out, enum_name(v)); }
  static nlohmann::json to_value(E v) { return nlohmann::json(std::string(enum_name(v))); }

 private:
  // After '{': "Name" ':' null.
  static TextResult<E> read_unit_object(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p != '"') return err(c.peek_invalid_type("variant identifier"));
    c.eat();
    auto s = c.parse_string_body();
    if (!s) return err(std::move(s).error());
    auto r = enum_from_name<E>(*s);
    if (!r) return err(c.error_here(std::move(r).error()));
    if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());
    auto q = peek_value(c);
    if (!q) return err(std::move(q).error());
    if (*q != 'n') return err(c.peek_invalid_type("unit"));
    c.eat();
    if (auto ident = c.parse_ident("ull"); !ident) return err(std::move(ident).error());
    return *r;
  }
};

}  // namespace vx::forms
