/*
 * Reads request text into a JsonRequest using the record's field table.
 */
#include "records/structs/json_request.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

Result<JsonRequest, std::string> deserialize_json_request(std::string_view text) {
  return forms::read_text<JsonRequest>(text);
}

}  // namespace vx
