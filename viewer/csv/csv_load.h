#pragma once
// Reads one CSV file of the shell (or a similar table) in a single pass.
#include <istream>
#include <string>

#include "viewer/csv/csv_types.h"

namespace qlx {

CsvResult csv_load(std::istream& in, const CsvConfig& config, CsvSink& sink);
// Opens the file first; a file that cannot be opened gives CSV_CANT_OPEN with its message.
CsvResult csv_load_file(const std::string& path, const CsvConfig& config, CsvSink& sink);

}  // namespace qlx
