#pragma once
// A running program's surroundings without a display: the program's runtime,
// an in-memory shell with the built-in window table stored as the
// application handle, a recorder of this layer's log records, and a new
// program environment for each test (test_env).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/runtime_handle.hpp"
#include "config/app_config.hpp"
#include "program/init_setup.hpp"
#include "program/setup_app.hpp"
#include "program/wiring.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "support/doubles/memory_app.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::testing {

// The environment of the program under test: the program's own bindings, made
// new by each test's set-up; a test replaces entries to record calls or to
// make a step fail.
inline std::shared_ptr<ProgramEnv>& test_env() {
  static std::shared_ptr<ProgramEnv> env;
  return env;
}
// Its start-up part, as setup_app and init_setup take it.
inline std::shared_ptr<const StartupEnv> test_startup() {
  auto env = test_env();
  return std::shared_ptr<const StartupEnv>(env, &env->startup);
}

// Names of calls, in the order they happened, from any thread.
class CallLog {
 public:
  void add(std::string name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(name));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Position of the first call of that name, or -1.
  int index_of(const std::string& name) const {
    auto c = calls();
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  int count(const std::string& name) const {
    int n = 0;
    for (auto& c : calls()) n += c == name;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = std::make_shared<Runtime>(2, 2);
    set_runtime_handle(runtime_);
    test_env() = wire_program();
    set_startup_timing(
        {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    set_key_exchange_retry({{std::chrono::milliseconds(5), std::chrono::milliseconds(10)},
                            std::chrono::milliseconds(20)});
    app_ = std::make_shared<shell::memory::MemoryApp>(build_application_context().windows);
    ASSERT_TRUE(set_app_handle(app_));
  }

  void TearDown() override {
    // Let started tasks end before the services they call are put back.
    runtime_->shutdown();
    reset_app_handle_for_tests();
    test_env().reset();
    reset_runtime_handle_for_tests();
    set_startup_timing({});
    set_key_exchange_retry({});
  }

  shell::memory::MemoryWindow& splash() {
    auto w = app_->memory_window("splashscreen");
    if (!w) {
      EXPECT_TRUE(app_->create_window(app_->window_configs()[0]));
      w = app_->memory_window("splashscreen");
    }
    return *w;
  }

  // The utility form window, as the utility button opens it.
  void open_utility_form_window() {
    shell::WindowConfig c;
    c.label = "utilitybuttonform";
    c.url = shell::WindowUrl::app("utilityButtonForms.html");
    ASSERT_TRUE(app_->create_window(c));
  }

  // Results without a default value travel through the future in an optional.
  template <class T>
  T block_on(Task<T> task) {
    return *runtime_->block_on(wrap(std::move(task)));
  }
  template <class T>
  static Task<std::optional<T>> wrap(Task<T> task) {
    co_return std::optional<T>(co_await std::move(task));
  }

  std::shared_ptr<Runtime> runtime_;
  std::shared_ptr<shell::memory::MemoryApp> app_;
  vx::testing::LogRecorder logs_;
};

}  // namespace vx::testing
