#pragma once
// A finished read-out into the store of readings, with one history line that says what was
// stored (or why not; the file stays, and `qlx_store ingest --pending` stores it later).
#include <string>

#include "store/readout_ingest.h"
#include "workflows/workflow_host.h"

namespace qlx {

struct ReadoutStoreResult {
  bool ok = false;
  store::IngestSummary summary;
  std::string error;  // when not ok
};

// Stores the read-out file in the store `spec` names (empty: QLX_DB, the Store setting, else
// the default file in the data folder). lock_wait_s: how long to wait for another writer.
ReadoutStoreResult store_readout(WorkflowHost& host, const std::string& qlb_path,
                                 const std::string& spec, int lock_wait_s = 600);

}  // namespace qlx
