#pragma once
// The steps every arm is made of: read the request's data as the arm's
// record, run one statement, and turn its result or its error into the reply.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "commands/page_requests/db_call.hpp"
#include "commands/page_requests/db_event_reply.hpp"
#include "commands/page_requests/json_request.hpp"
#include "base/errors/app_error.hpp"

namespace vx::frontend {

inline nlohmann::json parse_failure(const JsonRequest& r, const std::string& reader_text) {
  return db_event_reply::failure(r.purpose, r.model,
                                 db_event_reply::kDataParsingPrefix + reader_text);
}

// The reply of a statement's result: on failure the prefix and the error's
// display text, on success what on_success makes of the value.
//
// With g++ 12 a closure passed as a prvalue argument to a coroutine called
// inside a co_await expression is destroyed twice, so statements are always
// named before they are handed to db_call, and the mapping stays outside
// any coroutine call.
template <class T, class OnSuccess>
nlohmann::json finish(const JsonRequest& r, const std::string& prefix, AppResult<T>& result,
                      OnSuccess on_success) {
  if (!result)
    return db_event_reply::failure(r.purpose, r.model, prefix + result.error().display());
  return on_success(std::move(*result));
}

// Success replies without and with data.
inline auto reply_ok(const JsonRequest& r) {
  return [p = r.purpose, m = r.model](auto&&) { return db_event_reply::success(p, m); };
}

template <class ToValue>
auto reply_data(const JsonRequest& r, ToValue to_value) {
  return [p = r.purpose, m = r.model, to_value](auto&& value) {
    return db_event_reply::success_with_data(p, m, to_value(value));
  };
}

// A row writer applied to an optional row: null when there is none.
template <class RowToValue>
auto optional_row(RowToValue row_to_value) {
  return [row_to_value](const auto& row) -> nlohmann::json {
    if (!row) return nullptr;
    return row_to_value(*row);
  };
}

}  // namespace vx::frontend
