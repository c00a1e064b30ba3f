#pragma once
// RUNTIME_HANDLE: the process-wide handle of the program's runtime, stored
// once by the program entry right after the runtime is built.
#include <memory>

#include "base/runtime/runtime.hpp"

namespace vx {

using RuntimeHandle = std::shared_ptr<Runtime>;

void set_runtime_handle(RuntimeHandle handle);
// The stored handle. Without one the process cannot do anything useful: the
// failure is printed to the console (the log writer itself needs the runtime)
// and the process ends with exit code 1.
RuntimeHandle get_runtime_handle();
// The stored handle or null, for code that must not end the process.
RuntimeHandle try_get_runtime_handle();
// Tests only: forget the stored handle.
void reset_runtime_handle_for_tests();

}  // namespace vx
