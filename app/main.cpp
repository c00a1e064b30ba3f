// Program entry: loads ".env", builds the runtime, keeps its handle and runs
// the application until it quits.
#include <cstdio>
#include <memory>

#include "utils/runtime/runtime_handle.hpp"
#include "utils/settings/dotenv.hpp"

int main(int /*argc*/, char** /*argv*/) {
  vx::settings::load_dotenv();
  std::shared_ptr<vx::Runtime> runtime;
  try {
    runtime = std::make_shared<vx::Runtime>();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "failed to build the runtime: %s\n", ex.what());
    return 1;
  }
  vx::set_runtime_handle(runtime);
  std::puts("vormilex-desktop: the application shell is not built yet");
  runtime->shutdown();
  return 0;
}
