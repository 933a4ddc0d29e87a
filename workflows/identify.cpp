/*
 * Sends the identify command to the current device, decodes the reply into the shared identify
 * values, parses the parameter image the driver holds and archives it in two files. After that the
 * device name is cached and the report written. The decoder, the parameter state and the identify
 * values are program-wide, so each identify overwrites them and later workflows find the newest
 * ones there. The order matters: the set's identity must be settled before the file is named, and
 * the set must be parsed before the report reads its node.
 */
#include "workflows/identify.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/core/binfield.h"
#include "common/core/clock_zone.h"
#include "common/core/config.h"
#include "common/core/time98.h"
#include "common/formats/clock_contact_log.h"
#include "common/formats/file_names.h"
#include "common/formats/par_file.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/vp_help.h"
#include "workflows/clock_contacts.h"
#include "workflows/device_batch.h"
#include "workflows/device_values.h"
#include "workflows/identify_report.h"
#include "workflows/name_cache.h"

namespace qlx {
namespace {

constexpr int IDENTIFY_REPLY_MIN = 31;

// A failed write is reported but not returned, so the second file, the name cache and the report
// still follow.
void write_par_file(WorkflowHost& host, ParState& ps, int kind) {
  if (par_file_write(ps, kind) == 0) return;
  std::string path = par_file_path(ps, kind);
  history_printf(host, "Error: Can't write '%s'", path.c_str());
  host_message(host, 3, "Can't write '%s'", path.c_str());
}

// Steps after a usable reply: values, files and report. 1 when the report is complete.
int take_reply(WorkflowHost& host, const std::vector<uint8_t>& reply, int* decoded, int64_t sent_ms,
               int64_t answered_ms) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  const uint32_t serial = uint32_t(st.current_serial) & 0xFFFFFFu;
  // The result is not checked here: the call reports a fault itself and keeps the values decoded
  // before it, and the parameter set is still worth parsing.
  device_values_decode(host, reply, serial);
  IdentifyValues& iv = identify_values();
  *decoded = decoded_value_count();
  // The device clock runs on standard time; so does the time it is compared with.
  const uint32_t pc_time = logger_clock_now();
  iv.pc_time = pc_time;

  ParState& ps = par_state();
  std::vector<uint8_t> image = d.par_image();
  // A short image is filled up with 0xFF, so the fixed-size copy below finds enough bytes. This
  // needs SHELL_PAR_READ to be no smaller than PAR_IMAGE_MAX.
  image.resize(SHELL_PAR_READ, 0xFF);
  std::memcpy(ps.device_image, image.data(), PAR_IMAGE_MAX);
  ps.image_len = int(get_u16_be(image.data() + 12));
  new_directory_lines(host, logger_dirs(serial), serial);
  // At or below RTC_LOST_MAX the clock counts from its reset, so such a value is no clock reading
  // to record.
  if (iv.rtc.present && iv.rtc.value > RTC_LOST_MAX)
    record_clock_reading(host, serial, uint32_t(iv.rtc.value), sent_ms, answered_ms, "identify");
  int r = par_image_parse(ps);
  if (r != 0) {
    history_printf(host, "ERROR: Error in Parameter - Code (%d)", r);
    host_message(host, 3, "Error in Parameter - Code (%d)", r);
    return -1;
  }
  // The archive is named after the set's identity as the device reported it.
  ps.par_id =
      iv.cookie.present ? int64_t(uint32_t(iv.cookie.value)) : int64_t(ps.d_node.user.cookie);
  ps.change_mask = 0;
  // Named only now: without the identity in the reply the set's own one names the file.
  history_printf(host, "Parameterfile: '%s'",
                 file_name_of(par_file_path(ps, PAR_FILE_STAMPED)).c_str());
  decoder().units_refresh();
  write_par_file(host, ps, PAR_FILE_STAMPED);
  write_par_file(host, ps, PAR_FILE_CURRENT);
  if (cache_write_name(config().cache_folder(), serial, ps.d_node.user.loggername) != 0)
    host.history_add("Error: Can't write 'cache'");
  return identify_report(host, ps.d_node, iv, pc_time);
}

}  // namespace

void new_directory_lines(WorkflowHost& host, int created, uint32_t serial) {
  const char* dir = config().data_dir.c_str();
  serial &= 0xFFFFFFu;
  // `created` is a bit mask: 6, for example, gives the lines for "par" and "raw" but not the one
  // for the logger's folder.
  if (created & 1) history_printf(host, "New Directory '%s/%06X'", dir, serial);
  if (created & 2) history_printf(host, "New Directory '%s/%06X/par'", dir, serial);
  if (created & 4) history_printf(host, "New Directory '%s/%06X/raw'", dir, serial);
}

int identify_device(WorkflowHost& host) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  const unsigned serial = unsigned(st.current_serial) & 0xFFFFFFu;
  int report = -1, decoded = 0;
  {
    BusyScope busy(st);
    const std::string caption = device_caption(st, "Identify Device");
    host.history_add(caption);
    // Clears the old reply first, so that one from an earlier identify cannot pass as the answer
    // to this command.
    d.clear_identify();
    d.select(st.current_net, st.current_serial);
    const int64_t sent_ms = pc_utc_ms_now();
    d.command("i");
    int r = host.transfer_wait(caption, 0);
    const int64_t answered_ms = pc_utc_ms_now();
    std::vector<uint8_t> reply = d.identify_reply();
    if (r != 1 || int(reply.size()) < IDENTIFY_REPLY_MIN) {
      history_printf(host, "ERROR: Identify Device #%06X failed (%s)", serial,
                     d.result_name(r).c_str());
    } else {
      report = take_reply(host, reply, &decoded, sent_ms, answered_ms);
    }
    d.list_mode(false);
  }
  // A complete report alone is not enough: a reply that yielded no decoded value counts as a
  // failed identify.
  const bool ok = report == 1 && decoded > 0;
  if (ok) {
    host.beep(Beep::Info);
    st.device_state = 2;
  } else {
    host.beep(Beep::Stop);
    st.device_state = 1;
    st.last_error = LAST_ERROR_IDENTIFY;
  }
  host.Enabler();
  return ok ? 1 : -1;
}

}  // namespace qlx
