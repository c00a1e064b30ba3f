#pragma once
// The back-end calls of the login flows: one sealed round trip each, without
// a login token, to the endpoints of API_URLS, the opened reply read as the
// endpoint's reply record.
#include <optional>
#include <string>
#include <string_view>

#include "channel/allinonehandling.hpp"
#include "channel/api_urls.hpp"
#include "records/structs/backend.hpp"

namespace vx::login {

template <class R>
using ReplyRead = Result<R, std::string> (*)(std::string_view);

// allinonehandling with the record's own reader.
template <class R>
Task<Result<R, ApiError>> sealed_call(std::string url, std::string request, ReplyRead<R> read) {
  auto opened = co_await allinonehandling_text(std::move(url), std::move(request), std::nullopt);
  if (!opened) co_return err(std::move(opened).error());
  auto record = read(*opened);
  if (!record) {
    co_return err(
        ApiError::internal("allinonehandling Failed to parse JSON response: " + record.error()));
  }
  co_return std::move(record).value();
}

}  // namespace vx::login
