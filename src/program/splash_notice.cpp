/*
 * Puts a line of text on the splash page by running a script in its window. The script creates the
 * paragraph the first time and finds it again by its id later, so repeated calls replace the text
 * instead of stacking paragraphs. A script that fails costs a warning in the log and nothing else.
 */
#include "program/splash_notice.hpp"

#include <nlohmann/json.hpp>

#include "session/app_handle.hpp"
#include "session/app_log.hpp"

namespace vx {

void show_splash_notice(const std::string& text, SplashNotice kind) {
  auto app = get_app_handle();
  // The lookup can fail or give no handle; either way there is no window to write to, and the
  // notice is dropped without a record.
  if (!app || !*app) return;
  auto splash = (**app)->get_window("splashscreen");
  if (!splash) return;
  // The text goes in as a JSON string and lands as text, never as markup.
  const std::string script =
      "(() => {"
      "  let note = document.getElementById('splash-notice');"
      "  if (!note) {"
      "    note = document.createElement('p');"
      "    note.id = 'splash-notice';"
      "    note.setAttribute('role', 'status');"
      "    note.className = 'text-base font-semibold text-white text-center';"
      "    note.style.maxWidth = '36rem';"
      "    note.style.marginTop = '1.5rem';"
      "    note.style.padding = '0 1rem';"
      "    const loader = document.querySelector('.splash-loader');"
      "    (loader ? loader.parentNode : document.body).appendChild(note);"
      "  }"
      "  note.textContent = " +
      nlohmann::json(text).dump() + ";" +
      (kind == SplashNotice::Failed ? "  const loader = document.querySelector('.splash-loader');"
                                      "  if (loader) loader.style.display = 'none';"
                                    : "") +
      "})();";
  if (auto shown = splash->eval(script); !shown) {
    log_record("splashscreen notice error", LogLevel::Warning,
               error_object(shown.error().display()), kSrcLib);
  }
}

}  // namespace vx
