#pragma once
// Scripts run in a real window's page from a test's worker thread: a value
// back, or a wait until a check holds.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/shell/shell.hpp"

namespace vx::shell::test_runs {

// The value the script body returns; a failed run fails the test.
inline nlohmann::json eval_in_page(Window& w, const std::string& body) {
  auto r = w.eval_with_result(body);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : nlohmann::json("<eval failed>");
}

// Whether the check (a script body) gave true within about 5 s. The view
// starts on an empty document, so a check waits for the real one too.
inline bool wait_until_page(Window& w, const std::string& check) {
  for (int i = 0; i < 200; ++i) {
    auto r = w.eval_with_result(check);
    if (r && *r == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace vx::shell::test_runs
