#pragma once
// The one-time start-up sequence: the installation's platform id, a fresh
// channel key agreed with the back end, then the main and utility windows.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "program/startup_env.hpp"

namespace vx {

// Waits between key-exchange attempts while the back end cannot be reached
// and the splash screen is still up: the listed delays, then `steady` forever.
struct KeyExchangeRetry {
  std::vector<std::chrono::milliseconds> delays{std::chrono::seconds(2), std::chrono::seconds(4),
                                                std::chrono::seconds(8), std::chrono::seconds(16)};
  std::chrono::milliseconds steady{std::chrono::seconds(30)};
};
void set_key_exchange_retry(KeyExchangeRetry retry);
KeyExchangeRetry key_exchange_retry();

Task<AppResult<Unit>> init_setup(std::shared_ptr<const StartupEnv> env);

}  // namespace vx
