/*
 * Parses a minisign signature file and checks an update against it. Parsing splits the text into
 * its four lines, decodes the two signatures and fixes their sizes, so verification can work on
 * fixed-size arrays. Verification then goes from the key id to the file signature, the signed
 * comment and the version named in it, and the first failed step decides the error returned.
 */
#include "updater/minisign_signature.hpp"

#include <sodium.h>

#include <vector>

namespace vx::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Err<UpdateError> malformed(const std::string& why) {
  return update_error(UpdateErrorKind::SignatureMalformed, "update signature is malformed: " + why);
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// Takes the file's plain text, so unlike the key setting it has no outer Base64 layer to remove
// first.
UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.empty() || !lines[0].starts_with(kUntrustedPrefix)) {
    return malformed("the untrusted comment line is missing");
  }
  if (lines.size() < 2 || lines[1].empty()) return malformed("the signature line is missing");
  auto sig = decode_base64(lines[1]);
  if (!sig) return malformed("the signature line is not Base64");
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of Ed25519 signature, copied out below at
  // offsets 2 and 10.
  if (sig->size() != 74) return malformed("the signature line has the wrong length");
  if (lines.size() < 3 || !lines[2].starts_with(kTrustedPrefix)) {
    return malformed("the trusted comment line is missing");
  }
  if (lines.size() < 4 || lines[3].empty()) {
    return malformed("the trusted comment signature line is missing");
  }
  auto global = decode_base64(lines[3]);
  if (!global) return malformed("the trusted comment signature line is not Base64");
  if (global->size() != 64)
    return malformed("the trusted comment signature line has the wrong length");
  for (size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return malformed("unexpected text after the trusted comment signature");
  }

  MinisignSignature out;
  // The two forms differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (sig->compare(0, 2, "ED") == 0) {
    out.form = SignatureForm::Prehashed;
  } else if (sig->compare(0, 2, "Ed") == 0) {
    out.form = SignatureForm::Legacy;
  } else {
    return update_error(UpdateErrorKind::SignatureAlgorithm,
                        "update signature algorithm is not supported");
  }
  std::copy(sig->begin() + 2, sig->begin() + 10, out.key_id.begin());
  std::copy(sig->begin() + 10, sig->end(), out.signature.begin());
  // The prefix is cut off because the global signature covers the comment's text without it;
  // keeping it would make verify_minisign() refuse a valid file.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

// Compares whole words, not substrings: for version 1.2.3, "file:a version:1.2.3" matches, but
// "version:1.2.30" does not.
bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    size_t start = i;
    while (i < comment.size() && comment[i] != ' ' && comment[i] != '\t') ++i;
    if (i > start && comment.substr(start, i - start) == wanted) return true;
  }
  return false;
}

// The hash is taken as given, so the caller must have computed it from the very file it will
// install. The prehashed form ignores file_bytes and the legacy form ignores file_hash.
UpdateResult<Unit> verify_minisign(const MinisignSignature& signature, const MinisignPublicKey& key,
                                   const Blake2b512& file_hash, std::string_view file_bytes,
                                   std::string_view expected_version) {
  // sodium_init() may be called repeatedly: it returns 1 when the library is already initialised,
  // so only a negative result is a failure.
  if (sodium_init() < 0) {
    return update_error(UpdateErrorKind::FileSignatureInvalid,
                        "update check cannot start libsodium");
  }
  // The id is not covered by either signature. Comparing it first gives a clear error for a
  // different key; the proof comes from the checks that follow.
  if (signature.key_id != key.key_id) {
    return update_error(UpdateErrorKind::KeyIdMismatch,
                        "update signature was made by another key (key id " +
                            key_id_text(signature.key_id) + ", expected " +
                            key_id_text(key.key_id) + ")");
  }
  int file_ok = -1;
  if (signature.form == SignatureForm::Prehashed) {
    file_ok = crypto_sign_verify_detached(signature.signature.data(), file_hash.data(),
                                          file_hash.size(), key.key.data());
  } else {
    file_ok = crypto_sign_verify_detached(signature.signature.data(), bytes(file_bytes),
                                          file_bytes.size(), key.key.data());
  }
  if (file_ok != 0) {
    return update_error(UpdateErrorKind::FileSignatureInvalid,
                        "update file signature is not valid");
  }
  // The signed message is the 64 raw signature bytes followed directly by the comment's bytes,
  // without algorithm or key id. This ties the comment to this one file signature, so a comment
  // from another release does not verify here.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    return update_error(UpdateErrorKind::CommentSignatureInvalid,
                        "update trusted comment signature is not valid");
  }
  // Comes last because the comment's words count for something only once its signature has been
  // verified. It keeps a correctly signed file of another version from passing as the expected
  // one.
  if (!trusted_comment_names_version(signature.trusted_comment, expected_version)) {
    return update_error(
        UpdateErrorKind::VersionNotSigned,
        "update trusted comment does not name version " + std::string(expected_version));
  }
  return Unit{};
}

}  // namespace vx::updater
