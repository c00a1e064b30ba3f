// Hostile ".env" files and numeric settings: bad lines are refused one by
// one with a warning, a huge file costs one linear pass, and no setting can
// be multiplied past its type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/settings/dotenv.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DotenvText, RefusesBadLinesWithOneWarningEach) {
  struct Case {
    std::string text;
    std::vector<std::string> kept;    // NAME=VALUE in order
    std::vector<std::size_t> warned;  // line numbers
  };
  // The length 19 keeps the text after the NUL. The second text holds a lone lead byte, an
  // overlong form and an encoded surrogate, all refused, then a valid two-byte character. In the
  // third, "export" followed by a space or tab is a prefix, but "export=1" is refused as a name.
  // In the last, comments and blank lines still count in the numbering, and the repeated VX_A is
  // dropped without a warning because the first value wins.
  const Case cases[] = {
      {std::string("VX_A=ab\0cd\nVX_B=ok\n", 19), {"VX_B=ok"}, {1}},
      {"VX_A=caf\xe9\nVX_B=\xc0\xaf\nVX_C=\xed\xa0\x80\nVX_D=caf\xc3\xa9\n",
       {"VX_D=caf\xc3\xa9"},
       {1, 2, 3}},
      {"export=1\nexport VX_A=1\nexport\tVX_B=2\n1A=3\nA-B=4\n=5\n",
       {"VX_A=1", "VX_B=2"},
       {1, 4, 5, 6}},
      {"# c\n\nVX_A='x y'\nVX_B=\"q\" \nVX_C=v # note\nVX_A=second\nnot a line\n",
       {"VX_A=x y", "VX_B=q", "VX_C=v"},
       {7}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_dotenv_text(c.text);
    std::vector<std::string> kept;
    for (const auto& [k, v] : parsed.variables) kept.push_back(k + "=" + v);
    std::vector<std::size_t> warned;
    for (const auto& w : parsed.warnings) warned.push_back(w.line);
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_EQ(warned, c.warned) << c.text;
  }
}

class DotenvFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vx-dotenv-hard-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // Only the directory goes away; variables set by a load are not unset here, so the tests use
  // names that do not overlap.
  void TearDown() override { fs::remove_all(dir_); }
  void write_env(const std::string& body) {
    auto p = dir_ / ".env";
    // The temporary stream closes at the end of this statement, so the whole body is on disk
    // before the mode is changed and the file is loaded.
    std::ofstream(p, std::ios::binary) << body;
    ::chmod(p.c_str(), 0600);
  }
  fs::path dir_;
};

TEST_F(DotenvFileTest, HundredThousandLinesLoadInOnePass) {
  std::string body;
  // Short lines: the whole file stays under the size cap.
  for (int i = 0; i < 100000; ++i)
    body += "M" + std::to_string(i) + "=" + std::to_string(i % 10) + "\n";
  // The body comes to 888,890 bytes. Above the cap the tail would be cut off, and the count of
  // 100000 below could not hold.
  ASSERT_LT(body.size(), kDotenvMaxBytes);
  write_env(body);
  const auto start = std::chrono::steady_clock::now();
  auto r = load_dotenv(dir_);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.outcome, DotenvOutcome::Loaded);
  EXPECT_EQ(r.variables_set, 100000);
  EXPECT_EQ(env("M0").value_or(""), "0");
  EXPECT_EQ(env("M99999").value_or(""), "9");
  // The quadratic reader took tens of seconds here, even without sanitizers.
  EXPECT_LT(took, 5s);
  // Variables set later still work the ordinary way.
  ::setenv("M0", "changed", 1);
  // A lookup answered from a copy taken at load time would still return "0" here.
  EXPECT_EQ(env("M0").value_or(""), "changed");
  ::unsetenv("M1");
  EXPECT_FALSE(env("M1").has_value());
}

TEST_F(DotenvFileTest, OnlyTheFirstMebibyteIsRead) {
  std::string body = "VX_CAP_FIRST=1\n";
  // The value alone is as long as the cap, so this line crosses it. The cut line must be dropped
  // whole, not loaded with a shortened value.
  body += "VX_CAP_FILL=" + std::string(kDotenvMaxBytes, 'x') + "\n";
  body += "VX_CAP_LAST=1\n";
  write_env(body);
  auto r = load_dotenv(dir_);
  EXPECT_EQ(r.outcome, DotenvOutcome::Loaded);
  EXPECT_EQ(env("VX_CAP_FIRST").value_or(""), "1");
  EXPECT_FALSE(env("VX_CAP_FILL").has_value());
  EXPECT_FALSE(env("VX_CAP_LAST").has_value());
  ASSERT_FALSE(r.warnings.empty());
  // Parsed lines are numbered from 1, so 0 marks a warning that belongs to no single line.
  EXPECT_EQ(r.warnings.front().line, 0u);
}

// The sink is given as a plain function, which cannot capture anything, so the records go into a
// global.
std::vector<std::string> g_warnings;
void record_warning(const std::string& message, const std::string& name, const std::string& value) {
  g_warnings.push_back(message + "|" + name + "|" + value);
}

TEST(NumericSettings, OutOfRangeTakesTheDefaultWithOneWarning) {
  set_setting_warning_sink(&record_warning);
  struct Case {
    const char* name;
    const char* value;
    std::chrono::seconds (*read)();
    std::chrono::seconds expected;
    bool warns;
  };
  // The limits are inclusive, and a value past them gives the default, not the nearest limit:
  // 86400 is kept, but 86401 gives 60. The first value fits in 64 bits but would overflow if
  // converted to nanoseconds, and the second does not fit at all. "5s" is refused although it
  // starts with a digit.
  const Case cases[] = {
      {"VORMILEX_TIMEOUT_S", "10000000000000000", &total_timeout, 60s, true},
      {"VORMILEX_TIMEOUT_S", "99999999999999999999999", &total_timeout, 60s, true},
      {"VORMILEX_TIMEOUT_S", "86401", &total_timeout, 60s, true},
      {"VORMILEX_TIMEOUT_S", "86400", &total_timeout, 86400s, false},
      {"VORMILEX_TIMEOUT_S", "0", &total_timeout, 60s, true},
      {"VORMILEX_TIMEOUT_S", "-5", &total_timeout, 60s, true},
      {"VORMILEX_TIMEOUT_S", "5s", &total_timeout, 60s, true},
      {"VORMILEX_CONNECT_TIMEOUT_S", "1", &connect_timeout, 1s, false},
      {"VORMILEX_DB_POOL_WAIT_S", "601", &db_pool_wait, 30s, true},
      {"VORMILEX_DB_POOL_WAIT_S", "600", &db_pool_wait, 600s, false},
  };
  for (const auto& c : cases) {
    // Cleared for each case. Cases that share a variable use different values, because a repeated
    // pair would not warn again.
    g_warnings.clear();
    ::setenv(c.name, c.value, 1);
    EXPECT_EQ(c.read(), c.expected) << c.name << "=" << c.value;
    EXPECT_EQ(c.read(), c.expected) << c.name << "=" << c.value;
    // One warning per variable and value, however often it is read.
    EXPECT_EQ(g_warnings.size(), c.warns ? 1u : 0u) << c.name << "=" << c.value;
    ::unsetenv(c.name);
  }
  set_setting_warning_sink(nullptr);
}

}  // namespace
}  // namespace vx::settings
