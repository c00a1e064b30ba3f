/*
 * Generates the codec of a struct from its table of fields by expanding that table at compile
 * time, with no per-record code. The readers start from a value-initialised record and fill it
 * member by member through each member's own codec, so records nest freely. Objects are matched by
 * key in whatever order they come, with a seen flag per field, while arrays are matched by
 * position in table order. The callbacks run inside fold expressions and cannot return from the
 * reader, so they store a failure in a captured variable that the reader checks afterwards.
 */
#pragma once

// Records: a record is described once by its name and a table of fields (JSON
// key and member, in declaration order); its four operations follow from that
// table. A field whose member is std::optional may be absent; every other
// field is required.
//
//   template <> struct vx::forms::RecordTraits<Ble> {
//     static constexpr std::string_view name = "Ble";
//     static constexpr auto fields = std::make_tuple(
//         field("id", &Ble::id), field("mobileno", &Ble::mobileno), ...);
//   };
//
// Optional members of the traits: `expectation` (in place of "struct " and
// the name) and `accepts_array = false` (the record has no array form).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/json_forms/kinds.hpp"

namespace vx::forms {

// The key is a view, so the characters behind it must outlive the table; string literals do.
template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
};

// Exists so that R and M are deduced from the member pointer and need not be spelled out in the
// table.
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>{key, member};
}

template <class T>
struct RecordTraits;

// Holds only when the traits are specialised with both members; for other types the traits are
// incomplete, the test is false and the record codec is not considered.
template <class T>
concept RecordType = requires {
  RecordTraits<T>::name;
  RecordTraits<T>::fields;
};

// Recovers the member type from a table entry, which is how each callback finds the codec to call.
template <class F>
struct FieldMember;
template <class R, class M>
struct FieldMember<Field<R, M>> {
  using type = M;
};

template <RecordType T>
struct Codec<T> {
  using Traits = RecordTraits<T>;
  static constexpr std::size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(Traits::fields)>>;

  static std::string expected() {
    if constexpr (requires { Traits::expectation; }) {
      return std::string(Traits::expectation);
    } else {
      return "struct " + std::string(Traits::name);
    }
  }
  // Uses the record's name even when the traits give their own expectation. With the name Ble and
  // two fields it reads "struct Ble with 2 elements".
  static std::string length_expected() {
    return "struct " + std::string(Traits::name) + " with " + std::to_string(N) +
           (N == 1 ? " element" : " elements");
  }
  static constexpr bool accepts_array() {
    if constexpr (requires { Traits::accepts_array; }) {
      return Traits::accepts_array;
    } else {
      return true;
    }
  }

  // Calls f(index, field) for each field in declaration order while f
  // returns true; returns false when f stopped it.
  template <class F>
  static bool each_field(F&& f) {
    // The fold over && stops at the first false. The index is passed as an integral_constant, so
    // it is a compile-time constant and still converts to a number for seen[i].
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (f(std::integral_constant<std::size_t, I>{}, std::get<I>(Traits::fields)) && ...);
    }
    (std::make_index_sequence<N>{});
  }

  // Calls f(index, field) for the field keyed `key`; false when none is.
  template <class F>
  static bool with_key(std::string_view key, F&& f) {
    // The fold over || stops at the first matching key. The comma makes a match count as true
    // whatever f did, so a failure inside f must travel through a captured variable, not through
    // this result.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (
          (std::get<I>(Traits::fields).key == key
               ? (f(std::integral_constant<std::size_t, I>{}, std::get<I>(Traits::fields)), true)
               : false) ||
          ...);
    }
    (std::make_index_sequence<N>{});
  }

  template <class Fld>
  using MemberOf = typename FieldMember<std::remove_cvref_t<Fld>>::type;

  // The first required field not seen, if any.
  static std::optional<std::string_view> first_missing(const std::array<bool, N>& seen) {
    std::optional<std::string_view> missing;
    each_field([&](auto i, const auto& fld) {
      using M = MemberOf<decltype(fld)>;
      // Only std::optional members are excused. A member that accepts null, such as any JSON
      // value, still needs its key to be present.
      if (!seen[i] && !kIsOptional<M>) {
        missing = fld.key;
        return false;
      }
      return true;
    });
    return missing;
  }

  // ---- value reader ----

  static ValueResult<T> from_value(nlohmann::json& v) {
    if (v.is_object()) return object_from_value(v);
    if (v.is_array() && accepts_array()) return array_from_value(v);
    return err(invalid_type(describe_value(v), expected()));
  }

  static ValueResult<T> object_from_value(nlohmann::json& v) {
    T rec{};
    std::array<bool, N> seen{};
    // Visits the members in the object's own order, so with several bad members the first in that
    // order is reported, not the first declared.
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::optional<std::string> error;
      // The result is ignored: a key that matches no field is skipped without a failure.
      with_key(it.key(), [&](auto i, const auto& fld) {
        using M = MemberOf<decltype(fld)>;
        if (seen[i]) {
          error = duplicate_field(fld.key);
          return;
        }
        auto r = Codec<M>::from_value(it.value());
        if (!r) {
          error = std::move(r).error();
          return;
        }
        rec.*fld.member = std::move(*r);
        seen[i] = true;
      });
      if (error) return err(std::move(*error));
    }
    // Checked after all members, so a bad value is reported ahead of a missing field.
    if (auto missing = first_missing(seen)) return err(missing_field(*missing));
    return rec;
  }

  static ValueResult<T> array_from_value(nlohmann::json& v) {
    T rec{};
    const std::size_t size = v.size();
    std::optional<std::string> error;
    each_field([&](auto i, const auto& fld) {
      using M = MemberOf<decltype(fld)>;
      // The array ran out before the fields did. A codec that declares kFillsWhenAbsent leaves its
      // member at the initial value; others fail, std::optional included. With two plain fields
      // and ["a"], the second has i = 1 and size = 1, so the length reported is 1.
      if (i >= size) {
        if constexpr (requires { Codec<M>::kFillsWhenAbsent; }) return true;
        error = invalid_length(size, length_expected());
        return false;
      }
      auto r = Codec<M>::from_value(v[i]);
      if (!r) {
        error = std::move(r).error();
        return false;
      }
      rec.*fld.member = std::move(*r);
      return true;
    });
    if (error) return err(std::move(*error));
    // Surplus elements are refused only once the fields have been read, so a bad element is
    // reported before a wrong length.
    if (size > N) return err(invalid_length(size, "fewer elements in array"));
    return rec;
  }

  // ---- text reader ----

  static TextResult<T> from_text(JsonCursor& c) {
    auto p = peek_value(c);
    if (!p) return err(std::move(p).error());
    if (*p == '{') {
      // Comes before eat so that a depth failure points at the opening brace.
      if (!c.enter()) return err(c.depth_error());
      c.eat();
      auto r = object_from_text(c);
      // Object reading returns its failure as a result, so leave and end_map run on both paths and
      // the depth stays balanced.
      c.leave();
      auto end = c.end_map();
      return finish(c, std::move(r), std::move(end));
    }
    if (*p == '[' && accepts_array()) {
      if (!c.enter()) return err(c.depth_error());
      c.eat();
      auto r = array_from_text(c);
      c.leave();
      auto end = c.end_seq();
      return finish(c, std::move(r), std::move(end));
    }
    return err(c.peek_invalid_type(expected()));
  }

  // Combines the two outcomes. The body's failure wins over the closing bracket's, and fix gives
  // it a position if it has none. As the closing step has already run, a missing field in a
  // well-formed object is reported at its closing brace.
  static TextResult<T> finish(JsonCursor& c, TextResult<T> r, TextStatus end) {
    if (!r) {
      c.fix(r.error());
      return r;
    }
    if (!end) return err(std::move(end).error());
    return r;
  }

  static TextResult<T> object_from_text(JsonCursor& c) {
    T rec{};
    std::array<bool, N> seen{};
    MapWalk walk(c);
    std::string key;
    for (;;) {
      auto more = walk.next_key(key);
      if (!more) return err(std::move(more).error());
      if (!*more) break;
      std::optional<TextError> error;
      const bool known = with_key(key, [&](auto i, const auto& fld) {
        using M = MemberOf<decltype(fld)>;
        // Tested before the colon and value are read, so a repeated key fails whatever its value
        // is. The position is added later by finish.
        if (seen[i]) {
          error = unpositioned(duplicate_field(fld.key));
          return;
        }
        // next_key delivers only the key, so the colon has to be taken here before the member's
        // codec looks for its value.
        if (auto colon = c.parse_colon(); !colon) {
          error = std::move(colon).error();
          return;
        }
        auto r = Codec<M>::from_text(c);
        if (!r) {
          error = std::move(r).error();
          return;
        }
        rec.*fld.member = std::move(*r);
        seen[i] = true;
      });
      if (error) return err(std::move(*error));
      // An unknown key is tolerated, but its colon and value must still be consumed, or the walk
      // would find them where it expects a comma or the closing brace.
      if (!known) {
        if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());
        if (auto skipped = c.skip_value(); !skipped) return err(std::move(skipped).error());
      }
    }
    if (auto missing = first_missing(seen)) return err(unpositioned(missing_field(*missing)));
    return rec;
  }

  static TextResult<T> array_from_text(JsonCursor& c) {
    T rec{};
    SeqWalk walk(c);
    std::optional<TextError> error;
    bool ended = false;
    each_field([&](auto i, const auto& fld) {
      using M = MemberOf<decltype(fld)>;
      if (ended) return true;  // only fields that fill themselves are left
      auto more = walk.next();
      if (!more) {
        error = std::move(more).error();
        return false;
      }
      if (!*more) {
        if constexpr (requires { Codec<M>::kFillsWhenAbsent; }) {
          ended = true;
          return true;
        }
        // At this point i elements have been read, so i is the actual length: ["a"] for two plain
        // fields reports 1.
        error = unpositioned(invalid_length(i, length_expected()));
        return false;
      }
      auto r = Codec<M>::from_text(c);
      if (!r) {
        error = std::move(r).error();
        return false;
      }
      rec.*fld.member = std::move(*r);
      return true;
    });
    // Elements beyond the last field are not looked at here; end_seq meets them next, in
    // from_text.
    if (error) return err(std::move(*error));
    return rec;
  }

  // ---- writers ----

  static void write(std::string& out, const T& rec) {
    // An optional member without a value is written as null and keeps its key, so the output has
    // the same keys for each record of a type.
    out += '{';
    each_field([&](auto i, const auto& fld) {
      using M = MemberOf<decltype(fld)>;
      if (i != 0) out += ',';
      append_json_string(out, fld.key);
      out += ':';
      Codec<M>::write(out, rec.*fld.member);
      return true;
    });
    out += '}';
  }

  static nlohmann::json to_value(const T& rec) {
    // Created as an object so that a record with no fields gives {} and not null. The library's
    // default object sorts by key, so declaration order is not kept here, unlike in write.
    nlohmann::json out = nlohmann::json::object();
    each_field([&](auto, const auto& fld) {
      using M = MemberOf<decltype(fld)>;
      out[std::string(fld.key)] = Codec<M>::to_value(rec.*fld.member);
      return true;
    });
    return out;
  }
};

}  // namespace vx::forms
