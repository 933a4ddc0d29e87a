#include "workflows/readout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/core/clock_zone.h"
#include "common/core/config.h"
#include "common/core/time98.h"
#include "common/formats/vp_help.h"
#include "workflows/device_batch.h"
#include "workflows/readout_file.h"
#include "workflows/readout_history.h"
#include "workflows/readout_record.h"
#include "workflows/readout_store.h"

namespace qlx {

UploadChoice upload_choice(long long stored_end) {
  const IdentifyValues& iv = identify_values();
  const long long T = iv.max_mem.present ? iv.max_mem.value : 0;
  const long long U = iv.sapos_mem.present ? iv.sapos_mem.value : 0;
  long long R = iv.read_mem.value;
  const bool has_r = iv.read_mem.present;
  if (has_r && stored_end >= 0 && stored_end < R && stored_end <= U) {
    // The logger counts a reply as read once it sent it; one that never arrived lies between
    // what this PC stored and the logger's read position. Read on from what is stored, as far
    // as the memory still holds it.
    R = std::max(stored_end, U > T ? U - T : 0);
  }
  UploadChoice c;
  char buf[160];
  if (U > T) {
    // Only the newest T bytes are still stored; addresses below were written over.
    c.wrapped = true;
    c.full_start = U - T;
    if (has_r && U - R < T) {
      std::snprintf(buf, sizeof buf,
                    "Select Upload Type:\n\nMaximum Upload: %d Bytes Data\nIncremental: %d Bytes "
                    "new Data",
                    int(T), int(U - R));
      c.question = buf;
    }
  } else if (has_r && R > 0) {
    std::snprintf(
        buf, sizeof buf,
        "Select Upload Type:\n\nFull Upload: %d Bytes Data\nIncremental: %d Bytes new Data", int(U),
        int(U - R));
    c.question = buf;
  }
  c.incremental_start = R;
  return c;
}

namespace {

// The attempts; true when the device sent everything.
bool run_attempts(WorkflowHost& host, ReadoutRecord& rec, std::FILE* f, bool* nothing) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  BusyScope busy(st);
  int start = rec.start;
  d.upload_begin(f, start);
  const std::string caption = device_caption(st, "Upload Device");
  for (;;) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "u %d", start);
    ++rec.attempts;
    int r = device_batch(host, cmd, caption, TRANSFER_SHOW_TOTAL);
    rec.last_result = r;
    rec.bytes = d.status().bytes_received;
    rec.end = d.upload_address();
    if (r == 1) return true;
    if (rec.bytes == 0) {
      *nothing = true;
      return false;
    }
    start = d.upload_address();
    char text[96];
    std::snprintf(text, sizeof text, "After %d Bytes\nTry to continue OK or Cancel?", rec.bytes);
    Question q{"Upload Stopped!", text, Buttons::OkCancel, MsgLevel::Question};
    if (host.ask(q) != ANSWER_OK) return false;
  }
}

// The record beside the file, so that its completeness can be shown later: "running" from
// the start (a killed read-out leaves one to mend), the outcome once the file is closed.
void write_record(WorkflowHost& host, ReadoutRecord& rec, std::time_t started, bool running) {
  const ShellState& st = host.state();
  ReadoutFacts facts;
  facts.serial = uint32_t(st.current_serial) & 0xFFFFFFu;
  facts.net = st.current_net;
  facts.interface = host.driver().interface_name();
  facts.start_address = rec.start;
  facts.end_address = rec.end;
  // The figures of the identify this read-out follows.
  const IdentifyValues& iv = identify_values();
  if (iv.max_mem.present) facts.memory_bytes = iv.max_mem.value;
  if (iv.sapos_mem.present) facts.written_bytes = iv.sapos_mem.value;
  facts.bytes = rec.bytes;
  facts.attempts = rec.attempts;
  facts.start_time = started;
  facts.end_time = std::time(nullptr);
  facts.result = running ? "running" : rec.complete ? "complete" : "partial";
  facts.result_code = rec.last_result;
  facts.zone = clock_zone_now();
  if (readout_record_write(rec.path, facts) == 0) {
    if (!running) rec.record = readout_record_path(rec.path);
  } else {
    history_printf(host, "Error: Can't write '%s'", readout_record_path(rec.path).c_str());
  }
}

// Two read-outs of one logger within a second (two sites hearing it, a quick retry) share a
// time stamp: the later one gets "-2", "-3", ... instead of emptying the earlier file. Created
// new, so nothing planted under the name is written through either.
std::FILE* open_new_readout(const std::string& dir, uint32_t serial, const char* stamp, char* name,
                            size_t size) {
  for (int k = 1; k < 100; ++k) {
    if (k == 1)
      std::snprintf(name, size, "%06X_%s.qlb", serial, stamp);
    else
      std::snprintf(name, size, "%06X_%s-%d.qlb", serial, stamp, k);
    int fd =
        ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
  }
  return nullptr;
}

void recover_killed(WorkflowHost& host, uint32_t serial) {
  for (const std::string& qlb : recover_killed_readouts(serial)) {
    history_printf(host, "Interrupted read-out '%s' recovered", file_name_of(qlb).c_str());
    std::error_code ec;
    PartialReadout partial;
    partial.bytes = long(std::filesystem::file_size(qlb, ec));
    convert_quietly(host, qlb, partial);
  }
}

}  // namespace

UploadChoice readout_choice(WorkflowHost& host) {
  const uint32_t serial = uint32_t(host.state().current_serial) & 0xFFFFFFu;
  recover_killed(host, serial);
  return upload_choice(stored_readout_end(serial));
}

ReadoutRecord readout_to_file(WorkflowHost& host) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  ReadoutRecord rec;
  UploadChoice c = readout_choice(host);
  long long start = c.full_start;
  if (!c.question.empty()) {
    rec.asked = true;
    int a = host.ask_upload_type(c.question);
    if (a == UPLOAD_INCREMENTAL) {
      start = c.incremental_start;
    } else if (a != UPLOAD_FULL) {
      st.last_error = c.wrapped ? LAST_ERROR_UPLOAD_WRAPPED_CANCEL : LAST_ERROR_UPLOAD_CANCEL;
      return rec;
    }
  }
  rec.start = int(start);
  const IdentifyValues& figures = identify_values();
  if (figures.sapos_mem.present)
    rec.expected = int(std::max<long long>(0, figures.sapos_mem.value - start));
  const uint32_t serial = uint32_t(st.current_serial) & 0xFFFFFFu;
  char stamp[24];
  time98_format(time98_local_now(), stamp, 3);
  char dir[32];
  std::snprintf(dir, sizeof dir, "/%06X/raw/", serial);
  logger_dirs(serial);
  char name[64];
  std::FILE* f = open_new_readout(config().data_dir + dir, serial, stamp, name, sizeof name);
  rec.path = config().data_dir + dir + name;
  history_printf(host, "Upload to '%s'...", name);
  if (!f) {
    history_printf(host, "ERROR '%s'...", rec.path.c_str());
    st.last_error = LAST_ERROR_UPLOAD_FILE;
    return rec;
  }
  bool nothing = false;
  const std::time_t started = std::time(nullptr);
  readout_file_lock(fileno(f));
  rec.end = rec.start;
  write_record(host, rec, started, true);
  rec.complete = run_attempts(host, rec, f, &nothing);
  // The driver lets go of the file before it is closed: no frame may still reach it.
  d.upload_end();
  const bool closed = std::fclose(f) == 0;
  if (nothing) {
    std::remove(readout_record_path(rec.path).c_str());
    std::remove(rec.path.c_str());
    st.last_error = LAST_ERROR_UPLOAD_NOTHING;
    host.beep(Beep::Stop);
    return rec;
  }
  rec.written = true;
  if (!closed) {
    // What the driver wrote did not all reach the disk: the file is not the memory.
    history_printf(host, "Error: Can't write '%s'", rec.path.c_str());
    rec.complete = false;
  }
  if (rec.complete) {
    IdentifyValues& iv = identify_values();
    iv.read_mem.value = iv.sapos_mem.value = rec.end;
    iv.read_mem.present = iv.sapos_mem.present = true;
    host.beep(Beep::Info);
  } else {
    history_printf(host, "ERROR: Upload Error after %d Bytes", rec.bytes);
    host.beep(Beep::Stop);
    st.last_error = LAST_ERROR_UPLOAD_STOPPED;
  }
  write_record(host, rec, started, false);
  return rec;
}

PartialReadout ReadoutRecord::partial() const {
  PartialReadout p;
  if (!complete) {
    p.bytes = bytes;
    p.expected = expected;
  }
  return p;
}

ReadoutRecord upload_device(WorkflowHost& host) {
  ReadoutRecord rec = readout_to_file(host);
  if (rec.written) {
    convert_and_view(host, rec.path, rec.partial());
    // Only where the settings name a store: the shell stores nothing unless asked to.
    if (!config().store.empty()) store_readout(host, rec.path, config().store);
  }
  return rec;
}

}  // namespace qlx
