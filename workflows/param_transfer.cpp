/*
 * Carries an edited parameter set from the dialog through rule check, image build and cached name
 * to the device. Both functions work on the one set behind par_state(): parameters_edit changes
 * its node and builds image and mask, and transfer_parameters then sends that image, so the build
 * has to come first. On the way to a device a stamped parameter file is written before the
 * transfer, and the current file after it succeeded. A failed transfer removes the stamped file
 * and sets device_state to 1.
 */
#include "workflows/param_transfer.h"

#include <cstdio>

#include "common/core/config.h"
#include "common/core/log.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "common/formats/param_changes.h"
#include "common/formats/param_rules.h"
#include "common/formats/readout_decoder.h"
#include "workflows/name_cache.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

constexpr int DEVICE_TABLE_SIZE = 250;

// Marks a workflow busy for as long as it runs, so the main timer leaves the list alone.
struct Busy {
  // The flag is set and cleared, not counted: an inner Busy would clear it for the outer one as
  // well. parameters_edit therefore opens its own after transfer_parameters has returned.
  explicit Busy(ShellState& s) : st(s) { st.workflow_busy = true; }
  ~Busy() { st.workflow_busy = false; }
  ShellState& st;
};

}  // namespace

int transfer_parameters(WorkflowHost& host, int kind) {
  ShellState& st = host.state();
  ShellDriver& drv = host.driver();
  ParState& ps = par_state();
  Busy busy(st);
  int length = int(ps.d_node.os.parsize);
  char caption[80];
  std::snprintf(caption, sizeof caption, "Transfer Parameter to Device %02X:#%06X",
                st.current_net & 0xFF, unsigned(st.current_serial));
  int r = 0;
  for (;;) {
    // Each attempt selects the device anew and passes the same image, length and mask, so a retry
    // starts the write over instead of resuming it.
    drv.select(st.current_net, st.current_serial);
    if (kind == TRANSFER_COEFFS)
      drv.write_coeffs(ps.device_image, length);
    else
      drv.write_params(ps.device_image, length, ps.change_mask);
    r = host.transfer_wait(caption, 0);
    if (r == 1) break;
    Question q{"Transfer Parameters", "Transfer failed! Retry?", Buttons::RetryCancel,
               MsgLevel::Warning};
    if (host.ask(q) != ANSWER_RETRY) break;
  }
  if (r == 1) {
    history_printf(host, "Parameter Transfer to Device %02X:#%06X OK", st.current_net & 0xFF,
                   unsigned(st.current_serial));
    host.beep(Beep::Info);
  } else {
    history_printf(host, "ERROR: Transfer to Device %02X:#%06X failed (%s)", st.current_net & 0xFF,
                   unsigned(st.current_serial), drv.result_name(r).c_str());
    host.beep(Beep::Stop);
  }
  // Reached after success and after a declined retry alike, so list mode is switched off whatever
  // the result.
  drv.list_mode(false);
  return r;
}

int parameters_edit(WorkflowHost& host, bool with_device) {
  ShellState& st = host.state();
  ParState& ps = par_state();
  uint32_t old_net = ps.d_node.user.rf_net;
  // The dialog edits ps.d_node in place. This copy is what the rules compare with, what a refused
  // set is put back to, and the old side of the change list.
  DNode before = ps.d_node;
  if (host.edit_parameters(ps.d_node, st.remote) != 1) return PARAMS_NOT_TRANSFERRED;
  uint32_t serial = with_device ? uint32_t(st.current_serial) : ps.d_node.os.serno;
  // Whoever edited the set, it passes the dialog's rules before anything is built or written
  // (the dialog has asked its questions already; here they count as answered).
  RuleBreak broken = param_rule_broken(ps.d_node, before, st.remote, true);
  if (broken.broken()) {
    history_printf(host, "Error: Parameter Set of Device #%06X refused: %s", serial,
                   broken.text.c_str());
    host_message(host, 3, "%s", broken.text.c_str());
    ps.d_node = before;
    return PARAMS_NOT_TRANSFERRED;
  }

  // The first build decides whether to go on: negative is an error, 0 means no changes. The mask
  // of the second build, made after the changes are listed, is the one returned.
  int mask = par_image_build(ps, false);
  if (mask < 0) {
    // The set's own size is out of range: nothing can be built, so nothing is written.
    history_printf(host, "Error: Parameter Set of Device #%06X not built (%d)", serial, mask);
    return PARAMS_NOT_TRANSFERRED;
  }
  if (mask == 0) {
    history_printf(host, "Parameter Device #%06X: No Changes", serial);
    return 0;
  }
  // What is about to be written, in the units the dialog showed.
  for (const std::string& line : param_changes(before, ps.d_node)) host.history_add(line);

  int db = par_image_build(ps, true);
  // clang-format off
  QLX_ASSERT((db&1)==0);  // block 0 holds the device description, never changed here
  // clang-format on
  if (cache_write_name(config().cache_folder(), ps.d_node.os.serno, ps.d_node.user.loggername) != 0) {
    host.history_add("Error: Can't write 'cache'");
  }
  if (!with_device) {
    decoder().units_refresh();
    return db;
  }

  if (par_file_write(ps, PAR_FILE_STAMPED) != 0) {
    history_printf(host, "Error: Can't write '%s'", ps.par_path.c_str());
    host_message(host, 3, "Can't write '%s'", ps.par_path.c_str());
    st.device_state = 1;
    host.Enabler();
    return db;
  }
  // Copied now so that the failure branch removes exactly this file, whatever par_path holds by
  // then.
  std::string stamped = ps.par_path;
  int r = transfer_parameters(host, TRANSFER_PARAMS);
  if (r == 1) {
    if (par_file_write(ps, PAR_FILE_CURRENT) != 0)
      history_printf(host, "Error: Can't write '%s'", ps.par_path.c_str());
    uint32_t net = ps.d_node.user.rf_net;
    // The transfer above still went to the old net. From here on the shell addresses the device on
    // the new one, for example after a change from 05 to 1A.
    if (net != old_net) {
      host_message(host, 1, "Device #%06X: Net changed: From %02X to %02X", serial, old_net, net);
      st.current_net = int32_t(net);
      host.follow_net(int(net));
    }
    Busy busy(st);
    ShellDriver& drv = host.driver();
    for (int i = 0; i < DEVICE_TABLE_SIZE; ++i) {
      // A serial of 0 is excluded, as it would match every table entry whose serial is 0. There is
      // no break, so each entry with this serial gets the name, cut to 20 characters.
      if (drv.device(i).serial == serial && serial != 0) {
        drv.set_device_name(i, std::string(ps.d_node.user.loggername).substr(0, 20));
      }
    }
  } else {
    std::remove(stamped.c_str());
    history_printf(host, "ERROR: Transfer failed (%s)", host.driver().result_name(r).c_str());
    st.device_state = 1;
    host.Enabler();
  }
  decoder().units_refresh();
  return db;
}

}  // namespace qlx
