#pragma once
// The records the statement layer reads and writes.
#include "utils/structs/credentials.hpp"
#include "utils/structs/db_rows.hpp"
#include "utils/structs/request_data.hpp"
