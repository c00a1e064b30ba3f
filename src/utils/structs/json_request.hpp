#pragma once

// The JSON form of the pages' database request. The record itself belongs to
// the request dispatcher; this gives it the common reading rules and texts.

#include <string>
#include <string_view>

#include "database/process_frontend_request/json_request.hpp"  // JsonRequest
#include "utils/errors/result.hpp"
#include "utils/json_forms/record_kind.hpp"
#include "utils/structs/extension.hpp"

namespace vx {

// Reads the request text (an object, or an array of purpose, model, data);
// failures end with " at line L column C".
Result<JsonRequest, std::string> deserialize_json_request(std::string_view text);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<JsonRequest> {
  using R = JsonRequest;
  static constexpr std::string_view name = "JsonRequest";
  static constexpr auto fields = std::make_tuple(
      field("purpose", &R::purpose), field("model", &R::model), field("data", &R::data));
};

}  // namespace vx::forms
