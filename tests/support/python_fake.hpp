#pragma once
// A test double written in Python, run with Debian's own /usr/bin/python3 as
// a child process: JSON lines in on its standard input, JSON lines out on its
// standard output, read by a thread into a list that tests wait on.
// `require_python_modules` decides what a missing interpreter or module
// means: a failure when CI is set, a skip otherwise.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vx::testing {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Empty when the modules import; otherwise why not.
std::string missing_python_modules(const std::vector<std::string>& modules);

// The path of a file under tests/fakes/.
std::string fake_script(const std::string& relative);

class PythonFake {
 public:
  // Starts `/usr/bin/python3 script args...`; null when it cannot start.
  static std::unique_ptr<PythonFake> start(const std::string& script,
                                           const std::vector<std::string>& args = {});
  ~PythonFake();
  PythonFake(const PythonFake&) = delete;
  PythonFake& operator=(const PythonFake&) = delete;

  void send(const nlohmann::json& command);
  // The first line (after those already taken by earlier waits, when
  // `consume`) that the predicate accepts.
  std::optional<nlohmann::json> wait_for(
      const std::function<bool(const nlohmann::json&)>& want,
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Shorthand: a line with "event" equal to the text (and "name" when given).
  std::optional<nlohmann::json> wait_event(
      const std::string& event, const std::string& name = {},
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<nlohmann::json> lines() const;
  // Waits for the process to end; its exit status, or -1 after the time-out
  // (the process is then killed).
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  PythonFake() = default;
  void read_loop();

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<nlohmann::json> lines_;
  std::vector<bool> taken_;
  bool ended_ = false;
};

// Runs a one-shot script and answers the JSON of its last output line (null
// when there is none).
nlohmann::json run_python_once(const std::string& script, const std::vector<std::string>& args,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace vx::testing

// Skips (or, with CI set, fails) the current test when the modules are missing.
#define VX_REQUIRE_PYTHON_MODULES(...)                                                    \
  do {                                                                                    \
    const std::string vx_missing_ = ::vx::testing::missing_python_modules({__VA_ARGS__}); \
    if (!vx_missing_.empty()) {                                                           \
      if (std::getenv("CI")) FAIL() << vx_missing_;                                       \
      GTEST_SKIP() << vx_missing_;                                                        \
    }                                                                                     \
  } while (0)
