#pragma once
// The two CSV forms the logger writes: the run's file quotes a field only when
// it must; the export quotes every field.
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A double quote, the text with every double quote doubled, a double quote.
std::string csv_quote_field(std::string_view text);

namespace logger {

// Appends one row to out: fields joined by ",", a field quoted only when it
// holds a comma, a double quote, a carriage return or a line feed, and a line
// feed at the end.
void append_csv_row(std::string& out, const std::vector<std::string_view>& fields);

}  // namespace logger
}  // namespace vx
