#pragma once
// The complete sealed back-end call: seal the request, post it, judge the
// envelope, open the reply and read it as the caller's reply record.
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/app_error.hpp"
#include "records/json_forms/forms.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

// How a reply record is read from the opened payload: by its JSON form. A
// record may specialise this; the error is the reader's failure text,
// position included.
template <class R>
struct ReplyReader {
  static Result<R, std::string> read(std::string_view text) { return forms::read_text<R>(text); }
};

// Every step up to the opened reply text; the error is the ApiError the
// caller answers with.
Task<Result<std::string, ApiError>> allinonehandling_text(std::string url, std::string request,
                                                          std::optional<std::string> token);

template <class R>
Task<Result<R, ApiError>> allinonehandling(std::string url, std::string request,
                                           std::optional<std::string> token) {
  auto opened =
      co_await allinonehandling_text(std::move(url), std::move(request), std::move(token));
  if (!opened) co_return err(std::move(opened).error());
  auto record = ReplyReader<R>::read(*opened);
  if (!record) {
    co_return err(
        ApiError::internal("allinonehandling Failed to parse JSON response: " + record.error()));
  }
  co_return std::move(*record);
}

}  // namespace vx
