/*
 * Hands out the autofill engine script, or the replacement a test has set.
 */
#include "utils/url_detect_handling/engine_script.hpp"

#include <mutex>

#include "utils/url_detect_handling/scripts/autofill_engine_script.hpp"

namespace vx::autofill {
namespace {

std::mutex g_mutex;
std::optional<std::string> g_replacement;

}  // namespace

std::string_view autofill_engine_script() {
  std::lock_guard lock(g_mutex);
  // The view points into g_replacement, so it is valid only until the next set_engine_script call.
  if (g_replacement) return *g_replacement;
  return vx::autofill_engine_script();
}

void testing::set_engine_script(std::optional<std::string> script) {
  std::lock_guard lock(g_mutex);
  g_replacement = std::move(script);
}

}  // namespace vx::autofill
