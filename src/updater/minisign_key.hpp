#pragma once
// The update key: the Base64 text of a minisign public-key file (a comment
// line, then "RW..." holding the algorithm, the key id and the Ed25519 key).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/update_error.hpp"

namespace vx::updater {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the setting's text; a text that is not such a file is KeyMalformed.
UpdateResult<MinisignPublicKey> parse_update_key_setting(std::string_view setting);

// The key id as minisign prints it: 16 upper-case hexadecimal digits.
std::string key_id_text(const MinisignKeyId& id);

// Strict standard Base64 with padding; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// The text split at "\n", each line without a trailing "\r".
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace vx::updater
