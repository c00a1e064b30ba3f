// Every test of this program runs with its own data, config and download
// folders, so nothing it starts (the log writer included) touches the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "logger/log_writer.hpp"

namespace {

class TempHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/vx_app_test_XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* sub : {"data", "config", "cache", "home"}) {
      std::filesystem::create_directories(root_ / sub);
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_DOWNLOAD_DIR", (root_ / "home").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("BUILDNUMBER");
  }
  void TearDown() override {
    // A record still queued would make the data folder again.
    vx::logger::testing::wait_until_written();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
};

const auto* const kTempHome = ::testing::AddGlobalTestEnvironment(new TempHome);

}  // namespace
