/*
 * Runs the minisign program as a child process to make key pairs and signatures, and converts
 * bytes to and from Base64 with libsodium. The key pair's constructor writes both key files, and
 * signing later hands the secret one back to the tool. Results come back through files, because
 * the child's standard output is discarded. Failures are reported as plain values (-1, false or an
 * empty string), so the calling test has to check them.
 */
#include "updater/minisign_tool.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace vx::updater_test {

bool minisign_available() { return access(kMinisign, X_OK) == 0; }

int run_program(const std::vector<std::string>& argv) {
  // posix_spawn wants an array of writable char pointers ended by a null, so the pointers refer to
  // this copy, which must outlive the call. The first argument has to be a path, since PATH is not
  // searched.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keep the tool's chatter out of the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // With no input to read, a tool that asks a question gets end of file instead of waiting at the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly, and on failure there is no child to wait for.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal also counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

MinisignKeyPair::MinisignKeyPair(const std::filesystem::path& folder)
    : public_key_(folder / "minisign.pub"), secret_key_(folder / "minisign.key") {
  std::filesystem::create_directories(folder);
  // Success needs both a zero exit status and the public key file on disk.
  made_ = run_program({kMinisign, "-G", "-W", "-f", "-p", public_key_.string(), "-s",
                       secret_key_.string()}) == 0 &&
          std::filesystem::exists(public_key_);
}

std::string MinisignKeyPair::public_key_file() const { return read_text(public_key_); }

std::string MinisignKeyPair::key_setting() const { return base64_encode(public_key_file()); }

std::string MinisignKeyPair::sign(const std::filesystem::path& file,
                                  const std::string& trusted_comment, bool legacy) const {
  const std::filesystem::path out = file.string() + ".minisig";
  // An older signature at this path is removed first, so the text read back comes from this run.
  std::filesystem::remove(out);
  std::vector<std::string> argv = {kMinisign, "-S",           "-s", secret_key_.string(),
                                   "-m",      file.string(),  "-x", out.string(),
                                   "-t",      trusted_comment};
  if (legacy) argv.push_back("-l");
  if (run_program(argv) != 0) return {};
  return read_text(out);
}

std::string base64_encode(const std::string& bytes) {
  // The length from libsodium includes a terminating NUL: 3 bytes need 4 characters, and the call
  // returns 5.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string base64_decode(const std::string& text) {
  // Decoded bytes are fewer than the characters they come from, so the text's own size is enough
  // room.
  std::string out(text.size(), '\0');
  size_t len = 0;
  // No characters are ignored and no end pointer is passed, so a line break or other stray
  // character makes the whole decode fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  out.resize(len);
  return out;
}

}  // namespace vx::updater_test
