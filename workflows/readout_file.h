#pragma once
// A readout file (".qlb") turned into its CSV and log: the copy in the logger's "raw"
// folder is converted there and both results are copied back beside the file. The shell's
// read-out, "Data from Disk", a readout file on the command line and qlx_ctl all go this way.
#include <cstdint>
#include <string>

#include "common/formats/file_names.h"
#include "common/formats/readout_decoder.h"
#include "workflows/workflow_host.h"

namespace qlx {

struct ReadoutConversion {
  bool copied = false;   // the file is in the logger's raw folder
  int result = 0;        // the decoder's result (0 success), -1 nothing converted
  std::string csv, log;  // beside the given file
  bool csv_ok = false;   // the CSV is there
};

// How failures are told: a window run writes them into the history as well and marks the
// log copy "/2"; the command-line file gets boxes only ("/1").
enum class ConvertReport { History, BoxesOnly };

// Converts the readout file `path` of logger `serial` with the decoder flags. The loaded
// parameter set is the file's afterwards (the caller keeps its own when it needs it).
// A file that holds only part of the memory (`partial`) says so at the end of both.
ReadoutConversion convert_readout(WorkflowHost& host, const std::string& path, uint32_t serial,
                                  uint32_t decoder_flags, ConvertReport report,
                                  PartialReadout partial = {});

// Opens the viewers that conv_bits chooses with the CSV beside a readout file. modal: the
// built-in text viewer is waited for.
void open_viewers(WorkflowHost& host, const std::string& csv, bool modal);

// Converts and shows a readout file in the window (read-out, "Data from Disk"); the current
// parameter set is in force again afterwards.
void convert_and_view(WorkflowHost& host, const std::string& path, PartialReadout partial = {});

// Converts a readout file as convert_and_view does, without opening a viewer.
void convert_quietly(WorkflowHost& host, const std::string& path, PartialReadout partial = {});

// "Data from Disk": a readout file the person picked.
void show_saved_data(WorkflowHost& host, const std::string& path);

}  // namespace qlx
