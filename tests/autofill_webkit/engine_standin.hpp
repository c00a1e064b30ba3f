#pragma once
// A stand-in for the autofill engine that only reports each entry call (pass
// type and field names) to the native side, so a test can see which world an
// entry call reached without a real fill.
#include <string>

namespace vx::autofill::testing {

inline const std::string kEngineStandin = R"js((function () {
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

}  // namespace vx::autofill::testing
