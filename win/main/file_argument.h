#pragma once
// A file named on the shell's command line: a readout file, a parameter file or a
// parameter text file.
#include <string>

namespace qlx {

class WorkflowHost;

// 0 leaves the window open (without interface); any other result ends the shell.
int convert_file_argument(WorkflowHost& host, const std::string& path, int flags);

}  // namespace qlx
