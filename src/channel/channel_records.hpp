#pragma once
// The records of the channel itself that no other module holds: the reply
// envelope, the sealed form and the key-exchange reply. (JsonWebKey and
// KeyExchangeRequest live with the other back-end records.)
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "records/json_forms/forms.hpp"
#include "records/structs/backend.hpp"

namespace vx {

// The envelope of every sealed reply.
struct CommonApiResponse {
  std::string status;
  std::optional<std::string> message;
  std::optional<std::string> payload;
  std::optional<std::string> credentials;
  bool operator==(const CommonApiResponse&) const = default;
};

// A sealed payload: three Base64 texts.
struct EncryptedData {
  std::string nonce;
  std::string ciphertext;
  std::string tag;
  bool operator==(const EncryptedData&) const = default;
};

struct ServerKeyResponse {
  JsonWebKey serverkey;
  std::string message;
  bool operator==(const ServerKeyResponse&) const = default;
};

// Readers: an object (any key order, keys of no field skipped) or an array in
// declaration order; the error is the reader's text, position included.
Result<CommonApiResponse, std::string> read_common_api_response(std::string_view text);
Result<EncryptedData, std::string> read_encrypted_data(std::string_view text);
Result<ServerKeyResponse, std::string> read_server_key_response(std::string_view text);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<CommonApiResponse> {
  using R = CommonApiResponse;
  static constexpr std::string_view name = "CommonApiResponse";
  static constexpr auto fields =
      std::make_tuple(field("status", &R::status), field("message", &R::message),
                      field("payload", &R::payload), field("credentials", &R::credentials));
};

template <>
struct RecordTraits<EncryptedData> {
  using R = EncryptedData;
  static constexpr std::string_view name = "EncryptedData";
  static constexpr auto fields = std::make_tuple(
      field("nonce", &R::nonce), field("ciphertext", &R::ciphertext), field("tag", &R::tag));
};

template <>
struct RecordTraits<ServerKeyResponse> {
  using R = ServerKeyResponse;
  static constexpr std::string_view name = "ServerKeyResponse";
  static constexpr auto fields =
      std::make_tuple(field("serverkey", &R::serverkey), field("message", &R::message));
};

}  // namespace vx::forms
