#pragma once
// A readout as a tidy table for other programs: one header row, one row per reading with the
// same fields in every row, times in ISO 8601 (UTC), UTF-8 text; or the same as JSON Lines,
// one object per reading or event.
#include <cstdio>
#include <string>

#include "common/core/clock_zone.h"

namespace qlx {

class Decoder;

enum class ExportFormat { Csv, JsonLines };

// Decodes `path` with `dec` and writes the table to `out`. Returns the decoder's result (0,
// -1 input, -6 unexpected end of file, -17 no data) or -2 when `out` could not be written.
// dec.error_count tells whether the stream had errors. The logger's clock is read as standard
// time of `zone`.
int readout_export(Decoder& dec, const std::string& path, ExportFormat format,
                   const ClockZone& zone, FILE* out);

}  // namespace qlx
