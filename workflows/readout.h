#pragma once
// "Load to Disk": the current device's memory into a new readout file, then converted and
// shown.
#include <string>

#include "common/formats/readout_decoder.h"
#include "workflows/workflow_host.h"

namespace qlx {

// What a read-out left on disk.
struct ReadoutRecord {
  bool asked = false;     // the upload-type question was asked
  bool written = false;   // a file holds received bytes (path)
  bool complete = false;  // the device sent everything
  std::string path;
  int start = 0;  // first device address of the file
  int end = 0;    // the address after the last byte received
  int bytes = 0;
  int expected = -1;    // bytes from start to the write position, -1 when not known
  int attempts = 0;     // read-out batches sent
  int last_result = 0;  // the driver's result of the last one
  std::string record;   // the read-out record beside the file, empty when none was written
  // For the conversion: what a file that is not the whole memory holds.
  PartialReadout partial() const;
};

// Steps up to the closed file: the choice of full or incremental, the attempts with the
// "Try to continue" question. A caller that records read-outs does so here, once the file
// is closed and before it is converted.
ReadoutRecord readout_to_file(WorkflowHost& host);

// The whole "Load to Disk": readout_to_file, then convert_and_view of what arrived.
ReadoutRecord upload_device(WorkflowHost& host);

// The upload-type choice of the memory figures of the last identify: the question text
// (empty: none is asked) and the start address of a full read-out. stored_end: where the
// data this PC holds of the logger end (-1 unknown).
struct UploadChoice {
  std::string question;
  bool wrapped = false;
  long long full_start = 0;
  long long incremental_start = 0;
};
UploadChoice upload_choice(long long stored_end = -1);
// The choice for the current device after the records of its killed read-outs are mended
// (and their files converted), with the end of what is stored of it.
UploadChoice readout_choice(WorkflowHost& host);

}  // namespace qlx
