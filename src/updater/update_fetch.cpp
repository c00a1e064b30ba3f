/*
 * Fetches the update manifest into memory and the update file onto disk, both through body sinks
 * that count bytes and refuse a piece that would pass the limit. After each transfer the flags
 * left by the sink are looked at before the status, so the reported error names the local cause
 * first. The downloaded file is then read back, hashed and checked against the manifest's
 * signature, and it leaves here as a VerifiedUpdate only when that check holds.
 */
#include "updater/update_fetch.hpp"

#include <cerrno>
#include <cstring>

#include "base/url/written_authority.hpp"
#include "updater/minisign_signature.hpp"
#include "updater/updater_settings.hpp"
#include "channel/http/http_client.hpp"

namespace vx::updater {
namespace {

// A transfer failure's text names the file's address; only its origin is
// kept, as the rest (a query, a path) may carry what a log must not.
std::string with_origin_only(std::string text, const std::string& url) {
  if (url.empty()) return text;
  const std::string origin =
      vx::url::https_origin(url).value_or(std::string(vx::url::kInvalidUrlText));
  // The search resumes after the inserted origin. If the address is nothing but its origin, the
  // replacement equals what it replaced, and searching from the same place would find it again
  // without end.
  for (auto at = text.find(url); at != std::string::npos; at = text.find(url, at)) {
    text.replace(at, url.size(), origin);
    at += origin.size();
  }
  return text;
}

}  // namespace

UpdateResult<UpdateManifest> fetch_update_manifest(const std::string& update_host) {
  HttpRequest request;
  request.method = "GET";
  request.url = update_host + "/update.json";
  std::string body;
  bool too_large = false;
  request.body_sink = [&](std::string_view piece) {
    // Tested before appending, so the body in memory stays within kManifestMaxBytes however large
    // a piece arrives.
    if (body.size() + piece.size() > kManifestMaxBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto response = http_send_blocking(request);
  if (!response) {
    return update_error(UpdateErrorKind::ManifestUnreachable,
                        "update manifest cannot be fetched: " + response.error().display());
  }
  // Set by the sink above. Testing it ahead of the status and the body error reports the size as
  // the cause, whatever else the response holds.
  if (too_large) {
    return update_error(UpdateErrorKind::ManifestMalformed,
                        "update manifest is not valid: larger than " +
                            std::to_string(kManifestMaxBytes) + " bytes");
  }
  if (!response->is_success()) {
    return update_error(UpdateErrorKind::ManifestStatus,
                        "update manifest request failed: status " + response->status_text());
  }
  if (response->body_error) {
    return update_error(UpdateErrorKind::ManifestUnreachable,
                        "update manifest cannot be fetched: " + *response->body_error);
  }
  return parse_update_manifest(body, update_host);
}

UpdateResult<VerifiedUpdate> download_verified_update(const UpdateManifest& manifest,
                                                      const MinisignPublicKey& key,
                                                      const std::filesystem::path& folder,
                                                      std::uint64_t max_bytes) {
  // A signature that cannot be read makes the download pointless.
  auto signature = parse_minisign_signature(manifest.signature);
  if (!signature) return err(std::move(signature).error());

  auto created = UpdateFile::create(folder);
  if (!created) return err(std::move(created).error());
  // From here `file` owns the file on disk, so each early return below also deletes it.
  UpdateFile file = std::move(created).value();

  HttpRequest request;
  request.method = "GET";
  request.url = manifest.url;
  request.max_body_bytes = max_bytes;
  std::uint64_t received = 0;
  bool too_large = false;
  int write_errno = 0;
  request.body_sink = [&](std::string_view piece) {
    // With a limit of 100 and 90 bytes received, a piece of 20 makes 110 and is refused whole;
    // none of it is written.
    if (received + piece.size() > max_bytes) {
      too_large = true;
      return false;
    }
    received += piece.size();
    if (!file.append(piece.data(), piece.size())) {
      // Saved at once, because later calls may change errno before the transfer ends and the error
      // is reported.
      write_errno = errno;
      return false;
    }
    return true;
  };
  auto response = http_send_blocking(request);
  if (!response) {
    return update_error(
        UpdateErrorKind::DownloadFailed,
        "update download failed: " + with_origin_only(response.error().display(), manifest.url));
  }
  if (too_large || response->body_too_large) {
    return update_error(
        UpdateErrorKind::DownloadTooLarge,
        "update file is larger than the limit of " + std::to_string(max_bytes) + " bytes");
  }
  if (write_errno != 0) {
    return update_error(UpdateErrorKind::FileError, "update file cannot be written: " +
                                                        std::string(std::strerror(write_errno)));
  }
  // The sink does not look at the status, so the body of an error answer could be in the file;
  // this must come before the hash and the signature check.
  if (!response->is_success()) {
    return update_error(UpdateErrorKind::DownloadStatus,
                        "update download failed: status " + response->status_text());
  }
  if (response->body_error) {
    return update_error(
        UpdateErrorKind::DownloadFailed,
        "update download failed: " + with_origin_only(*response->body_error, manifest.url));
  }

  // Read back from the file rather than summed up in the sink, so the hash covers what was stored.
  auto hash = file.hash();
  if (!hash) return err(std::move(hash).error());
  std::string whole;
  // The legacy form is verified over the content itself, which is loaded into memory for it, up to
  // max_bytes. Otherwise `whole` stays empty and the hash is what counts.
  if (signature->form == SignatureForm::Legacy) {
    auto content = file.read_all(max_bytes);
    if (!content) return err(std::move(content).error());
    whole = std::move(content).value();
  }
  auto verified = verify_minisign(*signature, key, *hash, whole, manifest.version);
  if (!verified) return err(std::move(verified).error());
  // Ownership of the file moves to the caller, and the hash goes along so that the install can
  // compare its own copy with it.
  return VerifiedUpdate{std::move(file), manifest.version, *hash};
}

}  // namespace vx::updater
