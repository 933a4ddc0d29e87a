#pragma once
#include <cstdio>
#include <istream>

#include "tools/qlx_netd/netd_options.h"

namespace qlx {

// Command lines from `in` (a "." line, an empty line or the end of input ends a batch),
// report lines to `out`, binary report frames in readable form. Returns the exit code.
int run_stdio(const NetdOptions& opt, std::istream& in, FILE* out);

// One report record as a text line (no line end): report lines as they are, binary report
// frames as "$*T [@ADDRESS] n=N: HEX...".
std::string readable_report(const uint8_t* rec, int len);

}  // namespace qlx
