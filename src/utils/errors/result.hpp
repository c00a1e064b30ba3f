/*
 * Holds either a value or an error in a two-slot variant, whose index alone tells success from
 * failure. A plain value converts into slot 0 and an Err into slot 1, so a function can return
 * either one directly. Callers check ok() before they use an accessor.
 */
#pragma once
// A value or an error, the return shape of every fallible operation.
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vx {

template <class E>
struct Err {
  E error;
};
// Decaying the type lets err("text") carry a const char*, which the Result constructor then
// converts to an error type such as std::string.
template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // Choosing the slot by index keeps value and error apart even when T and E are the same type.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    // With NDEBUG the assert is gone, and std::get throws std::bad_variant_access on the wrong
    // slot instead.
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that yields nothing but may fail.
struct Unit {
  bool operator==(const Unit&) const = default;
};

}  // namespace vx
