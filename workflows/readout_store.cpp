/*
 * Opens the chosen store, takes in one readout file together with the stored read-outs it
 * continues, and adds a history line for success or failure. A StoreError ends up as the result's
 * error text; other exceptions reach the caller.
 */
#include "workflows/readout_store.h"

#include "common/formats/file_names.h"
#include "common/formats/readout_decoder.h"
#include "store/store.h"
#include "workflows/readout_history.h"

namespace qlx {

ReadoutStoreResult store_readout(WorkflowHost& host, const std::string& qlb_path,
                                 const std::string& spec, int lock_wait_s) {
  ReadoutStoreResult out;
  std::string name = file_name_of(qlb_path);
  try {
    auto db = store::store_open(store::store_choice(spec), lock_wait_s);
    out.summary = store::ingest_readout(*db, decoder(), qlb_path, readout_context(qlb_path));
    out.ok = true;
    // The bare name goes into a copy, leaving the caller's summary as the ingest returned it.
    store::IngestSummary s = out.summary;
    s.file = name;
    host.history_add("Store: " + store::summary_line(s));
  } catch (const store::StoreError& e) {
    out.error = e.what();
    host.history_add("Store: ERROR: " + name + " not stored: " + out.error);
  }
  return out;
}

}  // namespace qlx
