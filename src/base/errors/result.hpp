#pragma once
// A value or an error, the return shape of every fallible operation.
#include <cassert>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vx {

template <class E>
struct Err {
  E error;
};
template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class Result;

template <class X>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};
template <class X>
struct is_err : std::false_type {};
template <class X>
struct is_err<Err<X>> : std::true_type {};

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  // Anything a T is made from, as a T (one conversion, as std::expected).
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, T> &&
           !is_result<std::remove_cvref_t<U>>::value && !is_err<std::remove_cvref_t<U>>::value &&
           std::is_constructible_v<T, U>) Result(U&& value)
      : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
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

  // The next step on the value, a Result with the same error; an error goes
  // on untouched.
  template <class F>
  auto and_then(F&& f) && {
    using R = std::invoke_result_t<F, T&&>;
    static_assert(is_result<R>::value, "and_then needs a step that returns a Result");
    if (!ok()) return R(Err<E>{std::move(*this).error()});
    return std::invoke(std::forward<F>(f), std::move(*this).value());
  }
  template <class F>
  auto and_then(F&& f) const& {
    using R = std::invoke_result_t<F, const T&>;
    static_assert(is_result<R>::value, "and_then needs a step that returns a Result");
    if (!ok()) return R(Err<E>{error()});
    return std::invoke(std::forward<F>(f), value());
  }
  // The value mapped; an error goes on untouched.
  template <class F>
  auto transform(F&& f) && {
    using U = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
    if (!ok()) return Result<U, E>(Err<E>{std::move(*this).error()});
    return Result<U, E>(std::invoke(std::forward<F>(f), std::move(*this).value()));
  }
  template <class F>
  auto transform(F&& f) const& {
    using U = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    if (!ok()) return Result<U, E>(Err<E>{error()});
    return Result<U, E>(std::invoke(std::forward<F>(f), value()));
  }
  // The error mapped; a value goes on untouched.
  template <class F>
  auto transform_error(F&& f) && {
    using G = std::remove_cvref_t<std::invoke_result_t<F, E&&>>;
    if (ok()) return Result<T, G>(std::move(*this).value());
    return Result<T, G>(Err<G>{std::invoke(std::forward<F>(f), std::move(*this).error())});
  }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that yields nothing but may fail.
struct Unit {
  bool operator==(const Unit&) const = default;
};

}  // namespace vx
