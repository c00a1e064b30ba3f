#pragma once
// The records the statement layer reads and writes.
#include "records/structs/credentials.hpp"
#include "records/structs/db_rows.hpp"
#include "records/structs/request_data.hpp"
