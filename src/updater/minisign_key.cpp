/*
 * Turns the configured update key into a key id and an Ed25519 key. The setting is Base64 around a
 * whole key file, whose second line is Base64 again, so parsing decodes twice and checks the
 * layout after each pass. The Base64, line-splitting and key id helpers also serve the signature
 * parser and verifier.
 */
#include "updater/minisign_key.hpp"

#include <sodium.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "base/text/base64.hpp"

namespace vx::updater {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

Err<UpdateError> malformed(const std::string& why) {
  return update_error(UpdateErrorKind::KeyMalformed,
                      "update key is not a minisign public key: " + why);
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto bytes = base64_standard_decode(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// The views point into the given text, which must outlive them. A final newline yields an empty
// last line, so "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Walks from the last byte to the first, so the bytes 01 02 03 04 05 06 07 08 print as
// "0807060504030201".
std::string key_id_text(const MinisignKeyId& id) {
  // Stored little-endian; printed as the 64-bit number.
  std::string text;
  char digits[3];
  for (size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

UpdateResult<MinisignPublicKey> parse_update_key_setting(std::string_view setting) {
  setting = trim(setting);
  if (setting.empty()) {
    return update_error(UpdateErrorKind::NoKeyConfigured, "no update key configured");
  }
  auto file = decode_base64(setting);
  if (!file) return malformed("the setting is not Base64 text");
  auto lines = split_lines(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kCommentPrefix)) {
    return malformed("the comment line is missing");
  }
  auto key_bytes = decode_base64(lines[1]);
  if (!key_bytes) return malformed("the key line is not Base64");
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the fixed offsets in the copies below
  // rely on this check.
  if (key_bytes->size() != 42) return malformed("the key line has the wrong length");
  if (key_bytes->compare(0, 2, "Ed") != 0) return malformed("the key algorithm is not Ed25519");
  // Empty lines are let through because split_lines() returns one after the file's final newline.
  for (size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].empty()) return malformed("unexpected text after the key line");
  }
  MinisignPublicKey key;
  std::copy(key_bytes->begin() + 2, key_bytes->begin() + 10, key.key_id.begin());
  std::copy(key_bytes->begin() + 10, key_bytes->end(), key.key.begin());
  return key;
}

}  // namespace vx::updater
