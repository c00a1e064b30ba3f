#pragma once
// The record of one log call as the writer handles it: LogMessage lives with
// the program's other records.
#include "records/structs/log_message.hpp"
