/*
 * Keeps each secret in a file of its own in one folder, named after the secret with ".key" added.
 * Names are checked before they become part of a path, and one mutex per object makes its reads
 * and writes take turns. Reading refuses a file that is open to other users, so writing asks for
 * the mode that reading accepts.
 */
#include "platform/secret_store/key_file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/text/atomic_file.hpp"

namespace vx::secret_store {
namespace fs = std::filesystem;
namespace {

// Reads errno, so call it straight after the failed system call.
AppError os_error(const std::string& what, const fs::path& path) {
  return AppError::io(what + " " + path.string() + ": " + std::strerror(errno));
}

// Without slashes and dots a name such as "../x" cannot lead out of the folder; "installation-key"
// passes.
bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

AppResult<Unit> make_private_folders(const fs::path& folder) {
  fs::path built;
  for (const auto& part : folder) {
    built /= part;
    if (built == built.root_path()) continue;
    // Levels that exist already are accepted and keep their mode.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return err(os_error("cannot create folder", built));
    }
  }
  return Unit{};
}

class KeyFileStore final : public SecretStore {
 public:
  explicit KeyFileStore(fs::path folder) : folder_(std::move(folder)) {}

  AppResult<std::optional<std::string>> lookup(const std::string& name) override {
    if (!valid_name(name)) return err(AppError::internal("invalid secret name"));
    std::lock_guard lock(mutex_);
    fs::path file = folder_ / (name + ".key");
    struct stat st {};
    // lstat does not follow links, so a symbolic link is seen as one and refused by the
    // regular-file test below.
    if (::lstat(file.c_str(), &st) != 0) {
      // A missing file is a good result with nothing in it, which
      // load_or_create_installation_key() needs to tell "no key yet" from a failed read.
      if (errno == ENOENT) return std::optional<std::string>{};
      return err(os_error("cannot read", file));
    }
    // A key file others can read is no secret any more; refuse it.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
      // The mask 077 picks the group and other bits: mode 0640 leaves 040 and is refused, 0600
      // leaves 0.
      return err(AppError::io("key file is not private to the user: " + file.string()));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return err(os_error("cannot read", file));
    std::ostringstream text;
    text << in.rdbuf();
    // The content is returned as it is, line ends included; trimming is left to the caller.
    return std::optional<std::string>(text.str());
  }

  AppResult<Unit> store(const std::string& name, const std::string& secret) override {
    if (!valid_name(name)) return err(AppError::internal("invalid secret name"));
    std::lock_guard lock(mutex_);
    // The folder is made on the first store; a lookup creates nothing.
    auto made = make_private_folders(folder_);
    if (!made) return made;
    fs::path file = folder_ / (name + ".key");
    auto written = write_file_atomically(file, secret, 0600);
    if (!written) return err(AppError::io(written.error()));
    return Unit{};
  }

  std::string_view kind() const override { return "key file"; }

 private:
  std::mutex mutex_;
  fs::path folder_;
};

}  // namespace

std::shared_ptr<SecretStore> make_key_file_store(fs::path folder) {
  return std::make_shared<KeyFileStore>(std::move(folder));
}

}  // namespace vx::secret_store
