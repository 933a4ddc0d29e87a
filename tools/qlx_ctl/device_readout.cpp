/*
 * Reads one device out in a fixed order: identify, choice of range, transfer with retries,
 * conversion, then the store if asked. The figures from identify decide whether there is anything
 * to fetch and how many bytes to expect, so it has to come first. Later steps can turn the status
 * to EXIT_FAILED while result and the file paths stay, so a partial read-out still names its
 * files.
 */
#include "tools/qlx_ctl/device_readout.h"

#include "common/core/config.h"
#include "common/formats/vp_help.h"
#include "store/excursion_json.h"
#include "workflows/readout.h"
#include "workflows/readout_file.h"
#include "workflows/readout_store.h"

namespace qlx::ctl {

ReadoutOutcome readout_current(DeviceSession& s, ReadoutMode mode, int retries) {
  ReadoutOutcome o;
  o.status = s.identify();
  if (o.status != EXIT_OK) {
    o.result = o.status == EXIT_UNREACHED ? "not reached" : "failed";
    return o;
  }
  o.identified = true;
  const IdentifyValues& iv = identify_values();
  const long long T = iv.max_mem.present ? iv.max_mem.value : 0;
  const long long U = iv.sapos_mem.present ? iv.sapos_mem.value : 0;
  ConsoleHost& h = s.host;
  UploadChoice c = readout_choice(h);
  // Without a question from readout_choice there is no incremental read-out to offer, and even
  // ReadoutMode::Incremental becomes a full one.
  bool incremental = mode != ReadoutMode::Full && !c.question.empty();
  const long long R = c.incremental_start;
  // The present test keeps an unknown fill level, which also gives U = 0, from passing as an empty
  // device. With U = R = 5000 an incremental run ends here, while a full one reads the 5000 again.
  if (iv.sapos_mem.present && (U <= 0 || (incremental && U - R <= 0))) {
    // Nothing recorded since the last read-out: no file, and nothing wrong.
    s.host.history_add("No new data");
    o.result = "no new data";
    return o;
  }
  h.upload_choice = incremental ? UPLOAD_INCREMENTAL : UPLOAD_FULL;
  h.retries = retries;
  // A full read-out expects no more than the memory size: T = 1000 and U = 1200 give 1000. An
  // incremental one with R = 900 expects 300. T = 0 means the size is unknown and sets no limit.
  h.expected_bytes = long(incremental ? U - R : U > T && T > 0 ? T : U);
  ReadoutRecord rec = readout_to_file(h);
  o.attempts = rec.attempts;
  // Nothing arrived (every reply lost, or the logger fell silent after its identify): the
  // file is gone again, and another read-out is tried while the retries last.
  while (!rec.written && rec.attempts > 0 && h.take_retry()) {
    h.history_add("No data received (" + h.driver().result_name(rec.last_result) +
                  "), trying again");
    rec = readout_to_file(h);
    o.attempts += rec.attempts;
  }
  o.bytes = rec.bytes;
  if (!rec.written) {
    // failure_status judges by the last wait for a reply, which says nothing about this transfer
    // when no attempt was made.
    o.status = rec.attempts > 0 ? s.failure_status() : EXIT_FAILED;
    o.result = o.status == EXIT_UNREACHED ? "not reached" : "failed";
    if (rec.attempts > 0)
      o.reason = "no data received in " + std::to_string(o.attempts) + " attempt" +
                 (o.attempts == 1 ? "" : "s") + " (" + h.driver().result_name(rec.last_result) +
                 ")";
    return o;
  }
  o.qlb = rec.path;
  o.record = rec.record;
  ReadoutConversion conv =
      convert_readout(h, rec.path, uint32_t(s.device.serial), config().decoder_flags(),
                      ConvertReport::History, rec.partial());
  if (conv.csv_ok) {
    o.csv = conv.csv;
    o.log = conv.log;
  }
  o.result = rec.complete ? "complete" : "partial";
  // The result describes the transfer alone, the status the whole job: a "complete" read-out still
  // fails when its CSV or its record is missing.
  if (!rec.complete || !conv.csv_ok || rec.record.empty()) o.status = EXIT_FAILED;
  // This also runs after a partial read-out or a failed conversion, since the store is given
  // rec.path and not the CSV.
  if (s.ctl.opt.store) {
    ReadoutStoreResult st = store_readout(h, rec.path, s.ctl.opt.store_db);
    const store::IngestSummary& sum = st.summary;
    if (st.ok)
      o.store = {{"result", sum.already_stored ? "stored before" : "stored"},
                 {"readout_id", sum.readout_id},
                 {"readings", sum.readings},
                 {"duplicates", sum.duplicates},
                 {"conflicts", sum.conflicts},
                 {"new_excursions", store::excursions_json(sum.new_excursions)}};
    else
      o.store = {{"result", "failed"}, {"error", st.error}};
    // The file is kept; `qlx_store ingest --pending` stores it once the store is back.
    if (!st.ok) o.status = EXIT_FAILED;
  }
  return o;
}

nlohmann::json outcome_json(const ReadoutOutcome& o) {
  // A file that was not made becomes null, so the four keys are there in every outcome.
  auto path = [](const std::string& p) { return p.empty() ? nlohmann::json() : nlohmann::json(p); };
  nlohmann::json j = {{"result", o.result},
                      {"bytes", o.bytes},
                      {"attempts", o.attempts},
                      {"files",
                       {{"qlb", path(o.qlb)},
                        {"csv", path(o.csv)},
                        {"log", path(o.log)},
                        {"record", path(o.record)}}},
                      {"store", o.store}};
  if (!o.reason.empty()) j["reason"] = o.reason;
  return j;
}

}  // namespace qlx::ctl
