#pragma once

// UtilityState and its companions live with the other application state
// records.
#include "records/structs/app_state.hpp"
