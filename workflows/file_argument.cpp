/*
 * Turns a path from the command line into a FileArgument and runs the conversion for a readout.
 * The kind rests on the extension alone. The serial found in the name is also stored as the
 * expected one in the shared parameter state.
 */
#include "workflows/file_argument.h"

#include <cctype>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "workflows/readout_file.h"

namespace qlx {

FileArgument file_argument_of(WorkflowHost& host, const std::string& path, int flags) {
  FileArgument a;
  a.path = path;
  size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".qlb")
    a.kind = FileKind::Readout;
  else if (ext == ".qlp")
    a.kind = FileKind::Parameters;
  else if (ext == ".ptx")
    a.kind = FileKind::ParameterText;
  // An unknown kind returns before the serial and the shared state are touched.
  if (a.kind == FileKind::Unknown) {
    host_message(host, 3, "'%s' Type: ('.qlb', '.qlp', '.ptx')", path.c_str());
    return a;
  }
  // A name without a serial only warns; the flags are still filled in.
  if (!serial_from_file_name(path, &a.serial))
    host_message(host, 2, "File '%s', Unknown Loggers Serial No.!", path.c_str());
  par_state().expected_sno = a.serial;
  a.decoder_flags = flags >= 0 ? uint32_t(flags) : config().decoder_flags();
  return a;
}

int readout_file_argument(WorkflowHost& host, const FileArgument& arg) {
  ReadoutConversion c =
      convert_readout(host, arg.path, arg.serial, arg.decoder_flags, ConvertReport::BoxesOnly);
  if (!c.copied) return -1;
  // A conversion without a CSV opens no viewers but still counts as handled.
  if (c.csv_ok) open_viewers(host, c.csv, true);
  return 1;
}

}  // namespace qlx
