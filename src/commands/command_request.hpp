#pragma once
// A page command's arguments, read once into its request object before the
// body runs, so a body gets its values typed and never reads the arguments
// again. A request object lists its arguments in reading order:
//   struct CheckPhoneAuthRequest {
//     std::string mobileno;
//     std::string requestid;
//     static auto fields() {
//       return std::tuple{arg("mobileno", &CheckPhoneAuthRequest::mobileno),
//                         arg("requestid", &CheckPhoneAuthRequest::requestid)};
//     }
//   };
// Each member is read by its type's JSON form; the first argument that does
// not read rejects the call with the bridge's argument-error text:
//   "invalid args `k` for command `c`: <the reader's text>", where a missing
//   key reads "command c missing required key k".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/errors/result.hpp"
#include "records/json_forms/forms.hpp"

namespace vx::commands {

template <class R, class V>
struct ArgField {
  const char* key;
  V R::*member;
};

template <class R, class V>
constexpr ArgField<R, V> arg(const char* key, V R::*member) {
  return {key, member};
}

// A command without arguments.
struct NoArgs {
  static std::tuple<> fields() { return {}; }
};

template <class R>
Result<R, std::string> read_request(const nlohmann::json& args, std::string_view command) {
  R request{};
  std::optional<std::string> failure;
  auto read_one = [&](const auto& field) {
    if (failure) return;
    using V = std::remove_cvref_t<decltype(request.*(field.member))>;
    auto value = forms::arg_from_command<V>(args, command, field.key);
    if (!value) {
      failure = std::move(value).error();
      return;
    }
    request.*(field.member) = std::move(value).value();
  };
  std::apply([&](const auto&... field) { (read_one(field), ...); }, R::fields());
  if (failure) return err(std::move(*failure));
  return request;
}

}  // namespace vx::commands
