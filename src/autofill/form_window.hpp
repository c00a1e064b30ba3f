#pragma once
// The utility button's form window: its two window operations and the three
// page commands that replace, describe and close it. At most one form window
// exists (its label is unique); every operation looks it up by label.
#include <nlohmann/json.hpp>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/app_state.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

inline constexpr const char* kFormWindowLabel = "utilitybuttonform";
inline constexpr const char* kButtonWindowLabel = "utilitybutton";
// The form window's entry in the window table.
inline constexpr std::size_t kFormWindowConfigIndex = 2;

// A command's answer: a value, or the value the call is rejected with.
using CommandResult = Result<nlohmann::json, nlohmann::json>;

// Destroys the form window (forced, no close request) and forgets the screen.
Task<AppResult<Unit>> destroy_button_utility_form_window(const UtilityEnv& env);
// Builds the form window from its table entry, hidden; its page shows it.
Task<AppResult<Unit>> create_button_utility_form_window(const UtilityEnv& env);

// Page commands.
Task<CommandResult> openutilitybuttonformwindow(const UtilityEnv& env,
                                                UtilityButtonMenuItemAction windowtoopen);
nlohmann::json getutilitybuttonwindowtoopen();
Task<nlohmann::json> closeutilitybuttonwindow(const UtilityEnv& env);

}  // namespace vx::autofill
