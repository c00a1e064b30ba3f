#pragma once
// Every record, console line and standard-error line of the extension link
// and the extension detector, from construction on.
#include "extension_link/detector/detector_log_file.hpp"
#include "extension_link/server/link_log_file.hpp"

namespace vx::testing {

class ExtensionLinkLog : public LogRecorder {
 public:
  ExtensionLinkLog()
      : LogRecorder(files({extension_link::kExtensionLinkLogFile,
                           extension_detector::kDetectorLogFile, kProgramTarget, "stderr"})) {}
};

}  // namespace vx::testing
