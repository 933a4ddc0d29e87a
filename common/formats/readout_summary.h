#pragma once
// What describes a readout as a whole, for `info`: its clock and period, its parameter sets,
// how many readings and events it holds, from when to when, and the decoder's summary.
#include <cstdint>
#include <string>
#include <vector>

namespace qlx {

class Decoder;

struct ReadoutSummary {
  std::vector<std::string> parameter_sets;  // paths, in their order
  std::vector<std::string> header;          // the header lines as the CSV shows them
  std::vector<std::string> summary;         // the decoder's closing messages
  uint32_t period_s = 0;                    // the last period told; 0 none
  uint32_t first_time = 0, last_time = 0;   // logger clock (time98) of readings; 0 unknown
  uint32_t readings = 0, events = 0;
  int result = 0;  // as readout_export: 0, -1, -6, -17
  uint32_t error_count = 0;
};

// Decodes `path` with `dec` (as the export, without a table) into `out`.
int readout_summarise(Decoder& dec, const std::string& path, ReadoutSummary& out);

}  // namespace qlx
