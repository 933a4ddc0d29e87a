#pragma once
// A readout as a tidy table for other programs: one header row, one row per reading with the
// same fields in every row, times in UTC, UTF-8 text; or the same as JSON Lines, one object
// per row. Events go with the reading of their time; housekeeping values are columns; what
// describes the readout as a whole (parameter set, period, clock, decode summary) is no row.
#include <cstdio>
#include <string>

#include "common/core/clock_zone.h"

namespace qlx {

class Decoder;

enum class ExportFormat { Csv, JsonLines };
// ISO 8601 ("2024-05-09T06:13:20Z"), or what spreadsheets take for a date and time
// ("2024-05-09 06:13:20", the zone in the column's name).
enum class TimeFormat { Iso, Spreadsheet };

struct ExportOptions {
  ExportFormat format = ExportFormat::Csv;
  TimeFormat time_format = TimeFormat::Iso;
  ClockZone zone;  // the logger's clock runs on its standard time
};

// Decodes `path` with `dec` and writes the table to `out`. Returns the decoder's result (0,
// -1 input, -6 unexpected end of file, -17 no data) or -2 when `out` could not be written
// (errno then says why).
// dec.error_count tells whether the stream had errors.
int readout_export(Decoder& dec, const std::string& path, const ExportOptions& options, FILE* out);

}  // namespace qlx
