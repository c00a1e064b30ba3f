#pragma once
// One database request of the pages, read with the common record rules.
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "records/structs/json_request.hpp"

namespace vx {

// Reads a request text: an object {"purpose","model","data"} (any order,
// other keys ignored) or an array of exactly those three; failures end with
// " at line L column C".
inline Result<JsonRequest, std::string> read_json_request(std::string_view text) {
  return deserialize_json_request(text);
}

}  // namespace vx
