#pragma once
// For a test whose real component (display, session bus, daemon, tool) is
// not here. On a developer's machine the test is skipped with the reason;
// under CI (the environment variable CI set) it fails, so that a green run
// means every test ran against the real thing.
#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::testing_support {

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace vx::testing_support

// Returns from the calling test function (or SetUp) either way.
#define VX_MISSING_COMPONENT(reason)                    \
  do {                                                  \
    if (::vx::testing_support::running_under_ci()) {    \
      GTEST_FAIL() << "missing under CI: " << (reason); \
    } else {                                            \
      GTEST_SKIP() << (reason);                         \
    }                                                   \
  } while (0)
