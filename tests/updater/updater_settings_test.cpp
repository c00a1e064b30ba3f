/*
 * Checks how the updater's settings are read from environment variables. Each test sets a
 * variable, calls the reader and compares, row by row, so the readers must look at the environment
 * on each call and not keep an earlier value. Each test unsets its variable at the end.
 */
#include "updater/updater_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vx::updater {
namespace {

TEST(UpdaterSettingsTest, SizeLimitFallsBackToItsDefaultOutsideItsRange) {
  // The range runs from 1024 to 4294967296 with both ends included, so 1023 and 4294967297 fall
  // back. So does a number too long for 64 bits, and a text with anything but digits, even a
  // leading space.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", kDefaultUpdateMaxBytes},
      {"1048576", 1048576},
      {"1024", 1024},
      {"1023", kDefaultUpdateMaxBytes},
      {"4294967296", 4294967296ull},
      {"4294967297", kDefaultUpdateMaxBytes},
      {"99999999999999999999999", kDefaultUpdateMaxBytes},
      {"-1", kDefaultUpdateMaxBytes},
      {"1e6", kDefaultUpdateMaxBytes},
      {" 2048", kDefaultUpdateMaxBytes},
  };
  for (const auto& [text, expected] : cases) {
    setenv("VORMILEX_UPDATE_MAX_BYTES", text, 1);
    EXPECT_EQ(update_max_bytes(), expected) << "'" << text << "'";
  }
  unsetenv("VORMILEX_UPDATE_MAX_BYTES");
  // With the variable absent the default is spelled out as 256 MiB, which pins the constant's
  // value as well.
  EXPECT_EQ(update_max_bytes(), 256ull * 1024 * 1024);
}

TEST(UpdaterSettingsTest, UpdateHostIsAnHttpsOriginWithoutTrailingSlash) {
  // A setting without a scheme gets https, and more than one trailing slash is removed, so a path
  // beginning with a slash can be appended directly.
  const std::pair<const char*, const char*> cases[] = {
      {"https://updates.example.com/", "https://updates.example.com"},
      {"https://updates.example.com", "https://updates.example.com"},
      {"updates.example.com", "https://updates.example.com"},
      {"https://127.0.0.1:8443//", "https://127.0.0.1:8443"},
  };
  for (const auto& [setting, origin] : cases) {
    setenv("VORMILEX_UPDATE_HOST", setting, 1);
    EXPECT_EQ(update_host_origin(), origin) << setting;
  }
  unsetenv("VORMILEX_UPDATE_HOST");
}

}  // namespace
}  // namespace vx::updater
