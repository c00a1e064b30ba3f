#pragma once
// One-line error forwarding in coroutines, where and_then cannot reach:
//   VX_CO_TRY(auto value, co_await step());    binds the value or co_returns the error
//   VX_CO_TRYV(co_await step());               the same for a step whose value is not wanted
//   VX_CO_TRY_MAP(auto value, co_await step(), map);  VX_CO_TRYV_MAP(co_await step(), map);
//                                              the error goes out as map(error)
// The step may be any Result expression; the error is moved out, converted as err() converts.
#include <functional>
#include <utility>

#include "base/errors/result.hpp"

#define VX_CO_TRY_CAT_(a, b) a##b
#define VX_CO_TRY_CAT(a, b) VX_CO_TRY_CAT_(a, b)
#define VX_CO_TRY_NAME VX_CO_TRY_CAT(vx_co_try_, __LINE__)

#define VX_CO_TRY_BIND_(tmp, decl, expr, forward) \
  auto tmp = expr;                                \
  if (!tmp) co_return forward;                    \
  decl = std::move(tmp).value()

#define VX_CO_TRY(decl, ...) \
  VX_CO_TRY_BIND_(VX_CO_TRY_NAME, decl, (__VA_ARGS__), ::vx::err(std::move(VX_CO_TRY_NAME).error()))
#define VX_CO_TRY_MAP(decl, expr, ...)                        \
  VX_CO_TRY_BIND_(VX_CO_TRY_NAME, decl, (expr),               \
                  ::vx::err(std::invoke(__VA_ARGS__, std::move(VX_CO_TRY_NAME).error())))

#define VX_CO_TRYV(...)                                                                   \
  if (auto VX_CO_TRY_NAME = (__VA_ARGS__); !VX_CO_TRY_NAME) {                              \
    co_return ::vx::err(std::move(VX_CO_TRY_NAME).error());                                \
  }                                                                                       \
  static_assert(true)
#define VX_CO_TRYV_MAP(expr, ...)                                                         \
  if (auto VX_CO_TRY_NAME = (expr); !VX_CO_TRY_NAME) {                                    \
    co_return ::vx::err(std::invoke(__VA_ARGS__, std::move(VX_CO_TRY_NAME).error()));      \
  }                                                                                       \
  static_assert(true)
