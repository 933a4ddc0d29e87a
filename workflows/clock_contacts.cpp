/*
 * Turns a clock reading or a clock setting into a ClockContact and appends it to that logger's
 * log. Both paths end in append, which adds the PC's sync state; a failed write is only noted in
 * the history.
 */
#include "workflows/clock_contacts.h"

#include "common/core/config.h"
#include "common/core/pc_clock_sync.h"
#include "common/formats/clock_contact_log.h"

namespace qlx {

namespace {

void append(WorkflowHost& host, ClockContact c) {
  c.pc_sync = pc_clock_sync_state();
  std::string path = clock_contact_log_path(config().data_dir, c.serial);
  if (clock_contact_append(path, c) != 0)
    history_printf(host, "Error: Can't write '%s'", path.c_str());
}

}  // namespace

void record_clock_reading(WorkflowHost& host, uint32_t serial, uint32_t rtc_2sec,
                          int64_t sent_utc_ms, int64_t answered_utc_ms, const char* kind) {
  append(host,
         clock_contact_of(serial, rtc_2sec, sent_utc_ms, answered_utc_ms, clock_zone_now(), kind));
}

void record_clock_set(WorkflowHost& host, uint32_t serial, int balance_s, int64_t sent_utc_ms,
                      int64_t answered_utc_ms) {
  ClockContact c;
  c.serial = serial & 0xFFFFFFu;
  // Midpoint of sending and answer: 1000 and 1400 give 1200.
  c.pc_utc_ms = sent_utc_ms + (answered_utc_ms - sent_utc_ms) / 2;
  // Widened before multiplying; a balance of -2 s becomes -2000 ms.
  c.offset_ms = int64_t(balance_s) * 1000;
  c.kind = "sync_after";
  append(host, c);
}

}  // namespace qlx
