#pragma once
// A file named on the shell's command line: its kind, the logger it belongs to and the
// decoder flags, and what is done with a readout file.
#include <cstdint>
#include <string>

#include "workflows/workflow_host.h"

namespace qlx {

enum class FileKind { Unknown, Readout, Parameters, ParameterText };

struct FileArgument {
  FileKind kind = FileKind::Unknown;
  std::string path;
  uint32_t serial = 0;  // from the file name, 0 when it has none
  uint32_t decoder_flags = 0;
};

// The first steps for any file argument: the kind by extension (any case; unknown: Error
// box), the serial number (missing: Warning box; it becomes the expected serial) and the
// decoder flags (negative flags: from the settings).
FileArgument file_argument_of(WorkflowHost& host, const std::string& path, int flags);

// A readout file: converted into its raw folder, CSV and log copied beside it, viewers
// opened (the text viewer waited for). 1 handled, -1 the file could not be copied.
int readout_file_argument(WorkflowHost& host, const FileArgument& arg);

}  // namespace qlx
