#pragma once
// The shell's reports as log records, under the shell's folder text and the
// line of the report.
#include "platform/shell/shell_report.hpp"

namespace vx {

shell::Reporter shell_log_reporter();

}  // namespace vx
