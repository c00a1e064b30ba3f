// Records with enumerations, times and nested records (the utility state, the
// pages' log record, the login times): any text gives a value or an error,
// and a value read is written back as text that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/json_forms/forms.hpp"
#include "records/structs/log_message.hpp"
#include "records/structs/utility_state.hpp"

namespace {

template <class T>
void round_trip(std::string_view text) {
  auto r = vx::forms::read_text<T>(text);
  if (!r) return;
  auto again = vx::forms::read_text<T>(vx::forms::write_text(*r));
  if (!again || !(*again == *r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<vx::UtilityState>(text);
  round_trip<vx::AuthDoneStruct>(text);
  round_trip<vx::LogMessage>(text);
  round_trip<vx::UtcDateTime>(text);
  (void)vx::forms::read_text<vx::LocalDateTime>(text);
  return 0;
}
