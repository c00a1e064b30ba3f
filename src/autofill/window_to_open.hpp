#pragma once
// UTILITY_BUTTON_WINDOW_TO_OPEN: the form screen the next form window's page
// asks for when it starts. Every access holds the lock for one read or one
// store only.
#include <optional>

#include "records/structs/app_state.hpp"

namespace vx::autofill {

std::optional<UtilityButtonMenuItemAction> window_to_open();
void store_window_to_open(std::optional<UtilityButtonMenuItemAction> action);

}  // namespace vx::autofill
