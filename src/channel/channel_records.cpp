/*
 * Reads three channel records from JSON text through the shared form reader, giving either the
 * record or the reader's failure text.
 */
#include "channel/channel_records.hpp"

namespace vx {

Result<CommonApiResponse, std::string> read_common_api_response(std::string_view text) {
  return forms::read_text<CommonApiResponse>(text);
}

Result<EncryptedData, std::string> read_encrypted_data(std::string_view text) {
  return forms::read_text<EncryptedData>(text);
}

Result<ServerKeyResponse, std::string> read_server_key_response(std::string_view text) {
  return forms::read_text<ServerKeyResponse>(text);
}

}  // namespace vx
