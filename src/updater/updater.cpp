/*
 * Runs the update steps in order: read the key, fetch the manifest, compare versions, download and
 * verify, install. One mutex covers each public call from start to end, including its network
 * transfer, so a second caller waits. A verified file is kept in a static slot between download
 * and install, and the slot owns the file on disk. The helpers ending in _locked, and fetch_offer,
 * expect the mutex to be held already.
 */
#include "updater/updater.hpp"

#include <mutex>

#include "platform/folders/folders.hpp"
#include "updater/minisign_key.hpp"
#include "updater/semantic_version.hpp"
#include "updater/update_fetch.hpp"
#include "updater/update_install.hpp"
#include "updater/updater_log.hpp"
#include "updater/updater_settings.hpp"

namespace vx::updater {
namespace {

// One updater operation at a time; the verified file waits here for install.
std::mutex& operation_mutex() {
  static std::mutex m;
  return m;
}
// Access needs operation_mutex. Emptying the slot destroys the UpdateFile inside it, which deletes
// the file.
std::optional<VerifiedUpdate>& downloaded() {
  static std::optional<VerifiedUpdate> update;
  return update;
}

nlohmann::json error_object(const UpdateError& e) {
  return nlohmann::json::object({{"error", e.text}});
}

UpdateResult<MinisignPublicKey> configured_key() {
  return parse_update_key_setting(update_key_setting());
}

struct Offered {
  UpdateManifest manifest;
  MinisignPublicKey key;
};

// The manifest and the key when the host offers a newer version; none when
// it does not.
UpdateResult<std::optional<Offered>> fetch_offer(std::string_view running_version) {
  // The key comes first, so without a usable one no request is sent.
  auto key = configured_key();
  if (!key) return err(std::move(key).error());
  auto manifest = fetch_update_manifest(update_host_origin());
  if (!manifest) return err(std::move(manifest).error());
  // The manifest's version has already parsed by now. A running version that does not parse also
  // ends here, because is_newer_version answers false for it.
  if (!is_newer_version(manifest->version, running_version)) {
    log_record("updater no newer version offered", LogLevel::Info, nlohmann::json::object(
                    {{"current", std::string(running_version)}, {"version", manifest->version}}), kUpdaterLogFile);
    return std::optional<Offered>();
  }
  return std::optional<Offered>(Offered{std::move(manifest).value(), *key});
}

UpdateOffer offer_of(const UpdateManifest& m, std::string_view running_version) {
  return {m.version, std::string(running_version), m.notes, m.pub_date};
}

UpdateResult<UpdateOffer> download_locked(std::string_view running_version) {
  // An earlier download is dropped before anything else, so a failure below leaves nothing to
  // install rather than an older file.
  downloaded().reset();
  auto offered = fetch_offer(running_version);
  if (!offered) return err(std::move(offered).error());
  // Two layers: the result says whether the check worked, the optional inside it whether something
  // newer was found.
  if (!*offered) {
    return update_error(UpdateErrorKind::NotNewer,
                        "no newer version to download than " + std::string(running_version));
  }
  const Offered& o = **offered;
  auto folder = folders::data_folder();
  if (!folder) {
    return update_error(UpdateErrorKind::FileError,
                        "update file cannot be created: " + folder.error().display());
  }
  // Must run before the new file is created, since that file's name would match the same prefix
  // and suffix. The slot was emptied above, so no kept update loses its file here.
  remove_stale_update_files(*folder);
  auto verified = download_verified_update(o.manifest, o.key, *folder, update_max_bytes());
  if (!verified) return err(std::move(verified).error());
  log_record("updater update downloaded and verified", LogLevel::Info, nlohmann::json::object({{"version", o.manifest.version}}), kUpdaterLogFile);
  // Filled after verification has succeeded, so install_locked never meets an unverified file.
  downloaded().emplace(std::move(verified).value());
  return offer_of(o.manifest, running_version);
}

UpdateResult<std::string> install_locked(const std::filesystem::path& executable) {
  if (!downloaded()) {
    return update_error(UpdateErrorKind::NothingToInstall, "no verified update to install");
  }
  // Taken out first: whatever happens, the downloaded file goes.
  VerifiedUpdate update = std::move(*downloaded());
  // A moved-from optional still counts as holding a value; without the reset a second install
  // would find an empty update instead of answering NothingToInstall.
  downloaded().reset();
  auto installed = install_verified_update(update, executable);
  if (!installed) return err(std::move(installed).error());
  log_record("updater update installed", LogLevel::Info, nlohmann::json::object({{"executable", executable.string()}, {"version", update.version}}), kUpdaterLogFile);
  return update.version;
}

// Passes the result through unchanged and logs it if it is an error. Callers that hand in a bare
// err(...) must name T, as it cannot be deduced from that.
template <class T>
UpdateResult<T> logged(const char* message, UpdateResult<T> result) {
  if (!result) log_record(message, LogLevel::Error, error_object(result.error()), kUpdaterLogFile);
  return result;
}

}  // namespace

UpdateResult<std::optional<UpdateOffer>> check_for_update(std::string_view running_version) {
  std::lock_guard lock(operation_mutex());
  auto offered = fetch_offer(running_version);
  // A missing key is reported to the caller each time like other errors; just the logging differs,
  // at Info level and once per run.
  if (!offered && offered.error().kind == UpdateErrorKind::NoKeyConfigured) {
    // A build without a key is a choice of its maker, not a fault: said once
    // a run, however often the pages check.
    static bool said = false;  // under the operation mutex
    if (!said) {
      said = true;
      log_record("updater check failed", LogLevel::Info, error_object(offered.error()),
                 kUpdaterLogFile);
    }
    return err(std::move(offered).error());
  }
  if (!offered)
    return logged<std::optional<UpdateOffer>>("updater check failed",
                                              err(std::move(offered).error()));
  // fetch_offer has already logged that nothing newer was found.
  if (!*offered) return std::optional<UpdateOffer>();
  // A check leaves the slot alone, so an update downloaded earlier can still be installed after
  // it.
  log_record("updater newer version offered", LogLevel::Info, nlohmann::json::object({{"version", (*offered)->manifest.version}}), kUpdaterLogFile);
  return std::optional<UpdateOffer>(offer_of((*offered)->manifest, running_version));
}

UpdateResult<UpdateOffer> download_update(std::string_view running_version) {
  std::lock_guard lock(operation_mutex());
  // The download runs as the argument, before `logged` is entered, and the lock is held until its
  // failure has been logged.
  return logged("updater download failed", download_locked(running_version));
}

UpdateResult<std::string> install_update(const std::filesystem::path& executable) {
  std::lock_guard lock(operation_mutex());
  return logged("updater install failed", install_locked(executable));
}

UpdateResult<std::string> download_and_install_update(std::string_view running_version,
                                                      const std::filesystem::path& executable) {
  // Calls the _locked helpers and not the two public functions, which would lock the same
  // non-recursive mutex again. Holding it across both steps also keeps another call from replacing
  // or discarding the file between download and install.
  std::lock_guard lock(operation_mutex());
  auto offer = download_locked(running_version);
  if (!offer) return logged<std::string>("updater download failed", err(std::move(offer).error()));
  return logged("updater install failed", install_locked(executable));
}

void discard_downloaded_update() {
  // Waits for a running operation to end, so a file is not deleted while it is being downloaded or
  // installed. With an empty slot the reset does nothing.
  std::lock_guard lock(operation_mutex());
  downloaded().reset();
}

}  // namespace vx::updater
