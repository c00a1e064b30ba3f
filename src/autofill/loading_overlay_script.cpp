/*
 * Holds the JavaScript that covers a page while it loads. If the document is still being parsed,
 * show waits for DOMContentLoaded, otherwise it runs at once. It adds a style and a cover element,
 * and a one-time load listener removes the cover again, while the style stays in the document.
 */
#include "autofill/loading_overlay_script.hpp"

namespace vx::autofill {

// Runs at the start of each document. The cover is not added to a document
// that has already loaded, since its load event would never come to remove it.
std::string_view loading_overlay_script() {
  static constexpr std::string_view kScript = R"js((function () {
  var d = document;
  function show() {
    if (d.readyState === "complete") return;
    var style = d.createElement("style");
    style.textContent =
      "#__vx_l{position:fixed;inset:0;background:#fff;display:flex;flex-direction:column;" +
      "align-items:center;justify-content:center;z-index:2147483647;pointer-events:none;" +
      "font-family:-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,sans-serif}" +
      "#__vx_l .r{width:36px;height:36px;border:3px solid #e2e8f0;border-top-color:#1f62ff;" +
      "border-radius:50%;animation:__vx_s .7s linear infinite}" +
      "#__vx_l span{margin-top:12px;font-size:13px;color:#64748b;letter-spacing:.01em}" +
      "@keyframes __vx_s{to{transform:rotate(360deg)}}";
    (d.head || d.documentElement).appendChild(style);
    var cover = d.createElement("div");
    cover.id = "__vx_l";
    var spinner = d.createElement("div");
    spinner.className = "r";
    var text = d.createElement("span");
    text.textContent = "Loading\u2026";
    cover.appendChild(spinner);
    cover.appendChild(text);
    (d.body || d.documentElement).appendChild(cover);
    window.addEventListener("load", function () {
      var el = d.getElementById("__vx_l");
      if (el) el.remove();
    }, { once: true });
  }
  if (d.readyState === "loading") {
    d.addEventListener("DOMContentLoaded", show, { once: true });
  } else {
    show();
  }
})();
)js";
  // The text has static storage, so the returned view stays valid for the whole run.
  return kScript;
}

}  // namespace vx::autofill
