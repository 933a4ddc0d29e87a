/*
 * Estimates whether a logger's memory will wrap before the next collection. Earlier knowledge
 * comes from the store or, failing that, from the read-out records on disk; the figures of the
 * current contact are then laid over it. The spacing of past read-outs predicts the next
 * collection, and store::wrap_warning makes the final decision.
 */
#include "tools/qlx_ctl/memory_wrap_check.h"

#include <algorithm>
#include <ctime>

#include "common/formats/d_node.h"
#include "common/formats/vp_help.h"
#include "store/logger_memory.h"
#include "store/store.h"
#include "store/store_queries.h"
#include "workflows/readout_history.h"
#include "workflows/readout_record.h"

namespace qlx::ctl {

namespace {

// What the store learnt from this logger's read-outs (the ingest of this one included).
bool from_store(const Ctl& ctl, const std::string& serial, store::MemoryFigures& m,
                std::vector<int64_t>& times) {
  try {
    auto db = store::store_open(store::store_choice(ctl.opt.store_db));
    int64_t id = store::logger_id_of(*db, serial);
    if (auto f = store::memory_figures(*db, id)) m = *f;
    times = store::readout_times(*db, id);
    return true;
  } catch (const std::exception&) {
    return false;  // the store is down or never took this logger: the data folder tells
  }
}

// The same from the read-out records in the logger's raw folder.
void from_data_folder(uint32_t serial, store::MemoryFigures& m, std::vector<int64_t>& times) {
  // Each record is paired with the one before it to get a fill rate. A later positive rate
  // replaces an earlier one, so the last usable pair decides, and a single record gives a time but
  // no rate.
  std::vector<StoredReadout> all = stored_readouts(serial);
  for (size_t i = 0; i < all.size(); ++i) {
    const ReadoutFacts& f = all[i].facts;
    times.push_back(int64_t(f.end_time));
    if (i == 0) continue;
    const ReadoutFacts& p = all[i - 1].facts;
    double rate = store::fill_rate_between(p.end_address, int64_t(p.end_time), f.start_address,
                                           f.end_address, int64_t(f.end_time));
    if (rate > 0) m.fill_bytes_per_s = rate;
  }
}

}  // namespace

std::optional<store::WrapWarning> memory_wrap_check(DeviceSession& s, const ReadoutOutcome& o) {
  const IdentifyValues& iv = identify_values();
  // Without an identify or a positive memory size there is nothing to measure a wrap against.
  if (!o.identified || !iv.max_mem.present || iv.max_mem.value <= 0) return std::nullopt;
  const uint32_t serial = uint32_t(s.device.serial) & 0xFFFFFFu;
  char sno[8];
  std::snprintf(sno, sizeof sno, "%06X", serial);
  store::MemoryFigures m;
  std::vector<int64_t> times;
  if (!s.ctl.opt.store || !from_store(s.ctl, sno, m, times)) from_data_folder(serial, m, times);

  // The figures of this contact: the identify's, and what this read-out read.
  const int64_t now = int64_t(std::time(nullptr));
  m.size_bytes = iv.max_mem.value;
  // An identify without this value keeps the figure from the store, if there was one.
  m.written_bytes = iv.sapos_mem.present ? iv.sapos_mem.value : m.written_bytes;
  if (iv.read_mem.present) m.read_bytes = iv.read_mem.value;
  if (!o.record.empty())
    if (auto f = readout_record_read(o.record)) {
      m.read_bytes = f->end_address;
      // The written position is never behind what was just read: with 4000 reported and a read-out
      // ending at 4096, it becomes 4096.
      m.written_bytes = std::max<int64_t>(m.written_bytes, f->end_address);
    }
  m.at = now;
  const DNode& d = par_state().d_node;
  // The setting counts in steps of two seconds, so 30 means a period of 60 s; zero leaves the
  // earlier figure.
  if (d.user.periode_2sec) m.period_s = int64_t(d.user.periode_2sec) * 2;
  // The device estimate only fills in when no earlier figure is known.
  if (m.bytes_per_reading <= 0) m.bytes_per_reading = device_estimates().bytes_per_reading;

  std::optional<int64_t> cadence = store::collection_cadence(times);
  if (!cadence) return std::nullopt;
  // The next collection is assumed to come one usual interval after this contact.
  return store::wrap_warning(m, now + *cadence, sno);
}

nlohmann::json wrap_json(const store::WrapWarning& w) {
  return {{"at", store::iso_utc(w.at)},
          {"readings_at_risk", w.readings_at_risk},
          {"message", w.message}};
}

}  // namespace qlx::ctl
