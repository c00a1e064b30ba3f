#include "utils/url_detect_handling/engine_script.hpp"

namespace vx::autofill {

// Stand-in until the engine's sections are compiled in: it defines the entry
// and reports each call (pass type and field names only) to the native side.
std::string_view autofill_engine_script() {
  static constexpr std::string_view kScript = R"js((function () {
  window.__vormilexAutofill__ = function (fields, passtype, apiKey, expectedHost) {
    var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.vormilexAutofill;
    if (!handler) return;
    handler.postMessage(JSON.stringify({
      kind: "engine-called",
      passtype: passtype,
      fieldNames: Object.keys(fields || {}),
      assisted: apiKey === "native",
      expectedHost: expectedHost
    }));
  };
})();
)js";
  return kScript;
}

}  // namespace vx::autofill
