// Back-end replies with records inside lists inside records: the text reader
// must answer a value or an error for any input, and what it reads must be
// written back as text it reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/structs/credentials.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace vx;
  if (auto r = decrypted_credentials_api_from_json(text)) {
    auto again = decrypted_credentials_api_from_json(decrypted_credentials_api_to_json(*r));
    if (!again) std::abort();
  }
  (void)decrypted_share_details_credentials_api_from_json(text);
  (void)decrypted_temp_save_credentials_api_from_json(text);
  (void)decrypted_share_details_credentials_user_api_from_json(text);
  (void)decrypted_get_directory_api_from_json(text);
  return 0;
}
