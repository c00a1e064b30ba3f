// The pages' database request: any text gives a request or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/json_forms/forms.hpp"
#include "records/structs/json_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = vx::deserialize_json_request(text);
  if (r) {
    // What was read is written back in a form the reader takes again.
    auto again = vx::deserialize_json_request(vx::forms::write_text(*r));
    if (!again || again->purpose != r->purpose || again->model != r->model) std::abort();
  }
  return 0;
}
