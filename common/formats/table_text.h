#pragma once
// Texts in the cells of tables for other programs: CSV fields and JSON strings.
#include <string>
#include <string_view>

namespace qlx {

// A CSV field: quoted only when it holds a separator, a quote or a line end.
void csv_cell(std::string_view s, std::string& out);
// A JSON string with its quotes; control characters escaped.
void json_string(std::string_view s, std::string& out);

}  // namespace qlx
