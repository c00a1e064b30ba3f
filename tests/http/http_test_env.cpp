/*
 * Gives the HTTP tests one shared runtime and a throw-away home: before the first test the home
 * and XDG variables are pointed into a fresh temporary directory, which is removed at the end.
 */
#include "http/http_test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/runtime/runtime_handle.hpp"

namespace vx::http_test {
namespace {

std::shared_ptr<Runtime> g_runtime;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "vx-http-test-XXXXXX").string();
    // mkdtemp writes the final name into templ, so home_ is taken from it afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    home_ = templ;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
      std::filesystem::create_directories(home_ / v);
      setenv(v, (home_ / v).c_str(), 1);
    }
    g_runtime = std::make_shared<Runtime>(2, 4);
    set_runtime_handle(g_runtime);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

 private:
  std::filesystem::path home_;
};

// GoogleTest owns and deletes the registered environment, so it must not be deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

Runtime& runtime() { return *g_runtime; }

}  // namespace vx::http_test
