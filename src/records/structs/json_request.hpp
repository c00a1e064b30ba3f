#pragma once

// The pages' database request: what to do, on which table, with what.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/errors/result.hpp"
#include "records/json_forms/record_kind.hpp"
#include "records/structs/extension.hpp"

namespace vx {

struct JsonRequest {
  RequestPurpose purpose = RequestPurpose::readfirst;
  RequestModel model = RequestModel::Settings;
  // Read later by the arm of the (model, purpose) pair; null counts as given.
  nlohmann::json data;
};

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
