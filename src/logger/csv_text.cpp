/*
 * Appends CSV text to a string, doubling quotes inside quoted fields: a"b becomes "a""b".
 */
#include "logger/csv_text.hpp"

namespace vx {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csv_quote_field(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

namespace logger {

void append_csv_row(std::string& out, const std::vector<std::string_view>& fields) {
  bool first = true;
  for (std::string_view field : fields) {
    // The comma goes before every field but the first, so the fields a, "b,c" and an empty one
    // give a,"b,c", and an empty list gives just the line feed.
    if (!first) out += ',';
    first = false;
    if (field.find_first_of(",\"\r\n") != std::string_view::npos) {
      append_quoted(out, field);
    } else {
      out.append(field);
    }
  }
  out += '\n';
}

}  // namespace logger
}  // namespace vx
