#pragma once
// Column-by-column mapping of rows to records; every column type is checked.
#include "storage/db_crud/db_crud_records.hpp"
#include "storage/lib/sql_statement.hpp"

namespace vx::db_crud {

// id, uid, name, url, onlyble, data, passtype, passperiod
template <class Row>
AppResult<Row> read_pass_like(const db::Statement& s) {
  Row row;
  return s
      .read_columns(row.id, row.uid, row.name, row.url, row.onlyble, row.data, row.passtype,
                    row.passperiod)
      .transform([&](Unit) { return std::move(row); });
}

struct CheckedPassRow {
  std::int32_t id;
  std::string_view url;  // valid until the statement steps on
};

// Checks every column of a Pass-like row without copying; gives the id and the url.
inline AppResult<CheckedPassRow> check_pass_like(const db::Statement& s) {
  auto id = s.column_i32(0);
  if (!id) return err(std::move(id).error());
  std::string_view url;
  for (int i : {1, 2, 3, 5, 6, 7}) {
    auto text = s.column_text_view(i);
    if (!text) return err(std::move(text).error());
    if (i == 3) url = *text;
  }
  auto onlyble = s.column_bool(4);
  if (!onlyble) return err(std::move(onlyble).error());
  return CheckedPassRow{*id, url};
}

}  // namespace vx::db_crud
