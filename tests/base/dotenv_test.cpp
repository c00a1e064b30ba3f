/*
 * Checks how load_dotenv finds and applies a .env file, and how total_timeout reads its variable.
 * The fixture gives each test a temporary folder with a nested a/b path. Environment variables
 * belong to the whole process, so SetUp clears both test names before each fixture test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "base/settings/dotenv.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::settings {
namespace {

namespace fs = std::filesystem;

class DotenvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so the template must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/vx-dotenv-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ / "a" / "b");
    ::unsetenv("VX_TEST_ONE");
    ::unsetenv("VX_TEST_TWO");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write_env(const std::string& body, mode_t mode) {
    auto p = dir_ / ".env";
    // The temporary stream closes at the end of this statement, so the body is written before
    // chmod sets the mode.
    std::ofstream(p) << body;
    ::chmod(p.c_str(), mode);
  }
  fs::path dir_;
};

TEST_F(DotenvTest, LoadsFromParentAndKeepsVariablesAlreadySet) {
  ::setenv("VX_TEST_TWO", "kept", 1);
  write_env("# comment\nexport VX_TEST_ONE=\"one value\"\nVX_TEST_TWO=replaced\n", 0600);
  auto r = load_dotenv(dir_ / "a" / "b");
  EXPECT_EQ(r.outcome, DotenvOutcome::Loaded);
  EXPECT_EQ(env("VX_TEST_ONE").value_or(""), "one value");
  EXPECT_EQ(env("VX_TEST_TWO").value_or(""), "kept");
}

TEST_F(DotenvTest, GroupWritableFileIsNotTrusted) {
  // 0620 is the owner's read and write plus group write (020), the bit under test.
  write_env("VX_TEST_ONE=x\n", 0620);
  EXPECT_EQ(load_dotenv(dir_).outcome, DotenvOutcome::Untrusted);
  EXPECT_FALSE(env("VX_TEST_ONE").has_value());
}

TEST(EnvSettingsTest, TimeoutsFallBackOnBadValues) {
  ::setenv("VORMILEX_TIMEOUT_S", "abc", 1);
  EXPECT_EQ(total_timeout(), std::chrono::seconds(60));
  ::setenv("VORMILEX_TIMEOUT_S", "3", 1);
  EXPECT_EQ(total_timeout(), std::chrono::seconds(3));
  ::unsetenv("VORMILEX_TIMEOUT_S");
}

}  // namespace
}  // namespace vx::settings
