#pragma once
// The round trip of every credential, share and directory command: the login
// token first (a missing login ends the call before anything is built), then
// the request object as compact JSON text, then the sealed call to the
// endpoint, the opened reply read as the command's record.
#include <nlohmann/json.hpp>
#include <string>

#include "channel/allinonehandling.hpp"
#include "channel/api_urls.hpp"
#include "base/errors/co_try.hpp"
#include "flows/login/require_user_token.hpp"
#include "base/errors/json_text.hpp"

namespace vx::login {

// A request object of one or two text members, built outside the coroutines
// that send it (g++ 12 cannot keep a braced initializer list inside a
// coroutine body).
nlohmann::json object_with(const char* key, std::string value);
nlohmann::json object_with(const char* key1, std::string value1, const char* key2,
                           std::string value2);


// The request members are written in ascending byte order of their keys,
// which is the order the back end's requests list them in.
template <class R>
Task<Result<R, ApiError>> guarded_call(LoginEnv env, std::string ApiUrls::*endpoint,
                                       nlohmann::json request) {
  VX_CO_TRY(std::string token, co_await require_user_token(std::move(env)));
  std::string text = compact_json(request);
  co_return co_await allinonehandling<R>((*API_URLS).*endpoint, std::move(text), std::move(token));
}

}  // namespace vx::login
