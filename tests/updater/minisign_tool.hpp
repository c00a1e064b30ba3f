#pragma once
// Key pairs and signatures made by Debian's minisign at test time, so the
// verifier is checked against the real tool's output.
#include <filesystem>
#include <string>
#include <vector>

namespace vx::updater_test {

inline constexpr const char* kMinisign = "/usr/bin/minisign";

bool minisign_available();

// Runs a program with arguments; its exit status, or -1 when it cannot run.
int run_program(const std::vector<std::string>& argv);

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

class MinisignKeyPair {
 public:
  // Makes an unencrypted key pair in `folder` (minisign -G -W).
  explicit MinisignKeyPair(const std::filesystem::path& folder);

  bool made() const { return made_; }
  // The public-key file's text, and the update key setting (its Base64).
  std::string public_key_file() const;
  std::string key_setting() const;

  // The signature file's text for `file`, with the trusted comment given.
  std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                   bool legacy = false) const;

 private:
  std::filesystem::path public_key_;
  std::filesystem::path secret_key_;
  bool made_ = false;
};

std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

}  // namespace vx::updater_test

// Fails under CI and skips elsewhere when the real tool is missing.
#define VX_REQUIRE_MINISIGN()                                                    \
  do {                                                                           \
    if (!::vx::updater_test::minisign_available()) {                             \
      if (std::getenv("CI")) FAIL() << "minisign is not installed";              \
      GTEST_SKIP() << "minisign is not installed (scripts/deps.sh installs it)"; \
    }                                                                            \
  } while (0)
