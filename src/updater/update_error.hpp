#pragma once
// Why an update step refused or failed. Every refusal has its own kind and
// its own text, so the page, the log and the tests can tell them apart.
#include <string>

#include "base/errors/result.hpp"

namespace vx::updater {

enum class UpdateErrorKind {
  NoKeyConfigured,
  KeyMalformed,
  ManifestUnreachable,
  ManifestStatus,
  ManifestMalformed,
  AddressNotAllowed,
  NotNewer,
  DownloadFailed,
  DownloadStatus,
  DownloadTooLarge,
  FileError,
  SignatureMalformed,
  SignatureAlgorithm,
  KeyIdMismatch,
  FileSignatureInvalid,
  CommentSignatureInvalid,
  VersionNotSigned,
  NothingToInstall,
  InstallFailed,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string text;

  bool operator==(const UpdateError&) const = default;
};

template <class T>
using UpdateResult = Result<T, UpdateError>;

inline Err<UpdateError> update_error(UpdateErrorKind kind, std::string text) {
  return {UpdateError{kind, std::move(text)}};
}

}  // namespace vx::updater
