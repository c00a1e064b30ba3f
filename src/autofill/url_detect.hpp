#pragma once
// The hand-off of a page address that the browser extension reported: the
// stored credentials of the same host bring up the form window on the
// credential list, and every page hears of the matches.
#include <nlohmann/json.hpp>
#include <string>

#include "base/runtime/runtime.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

// Never fails its caller; the pages hear "db-event" "urldetectedpass" when
// there are matching rows, whatever became of the form window.
Task<void> handle_url_detect(const UtilityEnv& env, std::string weburl, std::string tabid,
                             std::string clientid);

// Shows the utility button, replaces the form window by one on the credential
// list placed 310 px above the button, and records the detection in the
// utility state. Never fails its caller.
Task<void> open_utility_window_windows(const UtilityEnv& env, std::string weburl,
                                       nlohmann::json passes, std::string tabid,
                                       std::string clientid);

// {"clientid", "passes", "tabid", "weburl"}
nlohmann::json url_detect_details(const std::string& weburl, const nlohmann::json& passes,
                                  const std::string& tabid, const std::string& clientid);

// Vertical distance from the button's outer frame to the form window's.
inline constexpr int kFormWindowAboveButton = 310;

}  // namespace vx::autofill
