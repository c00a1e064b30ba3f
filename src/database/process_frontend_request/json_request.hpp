#pragma once
// One database request of the pages: what to do, on which table, with what.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "database/process_frontend_request/request_enums.hpp"
#include "utils/errors/result.hpp"

namespace vx {

struct JsonRequest {
  RequestPurpose purpose = RequestPurpose::readfirst;
  RequestModel model = RequestModel::Settings;
  // Read later by the arm of the (model, purpose) pair; null counts as given.
  nlohmann::json data;
};

// Reads a request text: an object {"purpose","model","data"} (any order,
// other keys ignored) or an array of exactly those three. The error text
// names the fault and, for syntax faults, where it is.
Result<JsonRequest, std::string> read_json_request(std::string_view text);

}  // namespace vx
