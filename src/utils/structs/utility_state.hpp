#pragma once

// UtilityState and its companions live with the other application state
// records.
#include "utils/structs/app_state.hpp"
