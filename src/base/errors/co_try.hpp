#pragma once
// One-line error forwarding in coroutines, where and_then cannot reach:
//   VX_CO_TRY(auto value, co_await step());   binds the value, or co_returns err(the error)
//   VX_CO_TRYV(co_await step());              the same for a step whose value is not wanted
//   VX_CO_TRY_MAP(auto value, co_await step(), map) and VX_CO_TRYV_MAP(co_await step(), map)
//                                             co_return err(map(the error)) instead
// The step is any Result expression, evaluated once; the map comes last, so it may hold commas.
#include <functional>
#include <utility>

#include "base/errors/result.hpp"

#define VX_CO_TRY_CAT_(a, b) a##b
#define VX_CO_TRY_UNIQUE_(n) VX_CO_TRY_CAT_(vx_co_try_, n)

#define VX_CO_TRY_BIND_(tmp, decl, expr, map)                                  \
  auto tmp = expr;                                                             \
  if (!tmp) co_return ::vx::err(::std::invoke(map, ::std::move(tmp).error())); \
  decl = ::std::move(tmp).value()
#define VX_CO_TRY_CHECK_(tmp, expr, map)                                         \
  do {                                                                           \
    auto tmp = expr;                                                             \
    if (!tmp) co_return ::vx::err(::std::invoke(map, ::std::move(tmp).error())); \
  } while (false)

#define VX_CO_TRY(decl, ...) \
  VX_CO_TRY_BIND_(VX_CO_TRY_UNIQUE_(__COUNTER__), decl, (__VA_ARGS__), ::std::identity{})
#define VX_CO_TRY_MAP(decl, expr, ...) \
  VX_CO_TRY_BIND_(VX_CO_TRY_UNIQUE_(__COUNTER__), decl, (expr), (__VA_ARGS__))
#define VX_CO_TRYV(...) \
  VX_CO_TRY_CHECK_(VX_CO_TRY_UNIQUE_(__COUNTER__), (__VA_ARGS__), ::std::identity{})
#define VX_CO_TRYV_MAP(expr, ...) \
  VX_CO_TRY_CHECK_(VX_CO_TRY_UNIQUE_(__COUNTER__), (expr), (__VA_ARGS__))
