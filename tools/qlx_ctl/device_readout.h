#pragma once
// The read-out of one device as qlx_ctl runs it: identify, the read-out workflow, the
// conversion; shared by `readout` and `collect`.
#include <string>

#include "tools/qlx_ctl/device_session.h"

namespace qlx::ctl {

enum class ReadoutMode { Auto, Full, Incremental };

struct ReadoutOutcome {
  int status = EXIT_OK;
  bool identified = false;  // the identify before it answered (its figures are this device's)
  // "complete", "partial", "no new data", "failed", "not reached"
  std::string result;
  long bytes = 0;
  int attempts = 0;
  std::string reason;  // why nothing was stored, when the device was reached
  std::string qlb, csv, log, record;
  nlohmann::json store;  // what the store took (with --store), else null
};

// Identifies the session's current device and reads it out: incremental when the device
// has new data since the last read-out and Auto or Incremental is asked, full otherwise.
// A stopped read-out continues up to `retries` times.
ReadoutOutcome readout_current(DeviceSession& s, ReadoutMode mode, int retries);

nlohmann::json outcome_json(const ReadoutOutcome& o);

}  // namespace qlx::ctl
