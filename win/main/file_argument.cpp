#include "win/main/file_argument.h"

#include "workflows/file_argument.h"
#include "workflows/remote_params.h"

namespace qlx {

int convert_file_argument(WorkflowHost& host, const std::string& path, int flags) {
  FileArgument a = file_argument_of(host, path, flags);
  switch (a.kind) {
    case FileKind::Unknown:
      return -1;
    case FileKind::Readout:
      return readout_file_argument(host, a);
    case FileKind::Parameters:
      return remote_parameter_edit(host, a.path, a.serial, a.decoder_flags);
    default:
      // A parameter text file: nothing is done and the window stays open.
      return 0;
  }
}

}  // namespace qlx
