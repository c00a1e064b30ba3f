// GoogleTest reports every test of a program whose global set-up failed as
// skipped, and CTest counts a skip as no failure. Under CI (the environment
// variable CI set) such a program ends with a failure before any test runs,
// so a missing fake or daemon never turns a run green.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SetUpFailureEndsTheRunUnderCi : public ::testing::EmptyTestEventListener {
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override {
    const char* ci = std::getenv("CI");
    if (ci == nullptr || *ci == '\0' || !unit.ad_hoc_test_result().Failed()) return;
    std::fprintf(stderr, "global test set-up failed under CI: no test of this program ran\n");
    std::fflush(nullptr);
    std::_Exit(1);
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SetUpFailureEndsTheRunUnderCi);
  return true;
}();

}  // namespace
