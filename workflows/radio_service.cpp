/*
 * Runs four confirmed device commands and reports how each one ended. The workflows share one
 * pattern: ask, raise workflow_busy, send the command, wait for the transfer, set the list mode,
 * clear the flag, then signal the result. Three of them address the current device through
 * device_batch, while switching radios on addresses a net or all nets and sends its commands
 * directly. A result of 1 is success, and a declined question returns a default outcome before
 * anything is sent.
 */
#include "workflows/radio_service.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/core/config.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

std::string text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 255 characters, which bounds every caption and question built here.
std::string text(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Any answer other than OK, such as a closed box, counts as a refusal.
bool confirm(WorkflowHost& host, const std::string& caption, const std::string& question) {
  return host.ask({caption, question, Buttons::OkCancel, MsgLevel::Warning}) == ANSWER_OK;
}

// Keeps the low 24 bits, the six hex digits shown in the texts: 0x0100012A becomes 00012A.
uint32_t serial_of(WorkflowHost& host) {
  return uint32_t(host.state().current_serial) & 0xFFFFFF;
}
int net_of(WorkflowHost& host) {
  return host.state().current_net & 0xFF;
}

void device_state_reset(WorkflowHost& host) {
  host.state().device_state = 0;
  host.Enabler();
}

// The command to the current device and the wait behind the progress dialog.
int device_batch(WorkflowHost& host, const char* command, const std::string& caption) {
  ShellDriver& drv = host.driver();
  // The command string carries no address, so the device has to be selected before it is sent.
  drv.select(net_of(host), int(serial_of(host)));
  drv.command(command);
  return host.transfer_wait(caption, 0);
}

}  // namespace

ServiceOutcome radio_off_workflow(WorkflowHost& host) {
  int net = net_of(host);
  uint32_t serial = serial_of(host);
  if (!confirm(host, "Switch Radio OFF?",
               text("OK to switch Radio OFF %02X:#%06X (Passive Mode)?", net, serial)))
    return {};
  ShellState& st = host.state();
  // Raised after the question, so Cancel leaves the flag alone. It is cleared by hand below: a
  // return added in between would leave the workflow marked busy.
  st.workflow_busy = true;
  history_printf(host, "Switch Radio Off %02X:#%06X (Passive Mode)", net, serial);
  int r = device_batch(host, "o1", text("Switch Radio OFF %02X:#%06X", net, serial));
  host.driver().list_mode(true);
  device_state_reset(host);
  st.workflow_busy = false;
  if (r == 1) {
    host.beep(Beep::Info);
  } else {
    host_message(host, 3, "Radio OFF Failed (%s)", host.driver().result_name(r).c_str());
    history_printf(host, "ERROR: Radio OFF failed");
  }
  return {true, r, true};
}

ServiceOutcome all_radio_on_workflow(WorkflowHost& host) {
  bool all = config().broadcast_flag != 0;
  // The net comes from the settings, not from the current device as in the other workflows.
  unsigned net = config().rf_netz & 0xFF;
  std::string question = all ? "OK to switch All Radios of All Nets ON (Active Mode)?"
                             : text("OK to switch All Radios of Net: %02X ON (Active Mode)?", net);
  if (!confirm(host, "Switch Radio to ON?", question)) return {};
  std::string caption =
      all ? "Switch Radio ON (All Nets) (Active Mode)" : text("Switch Radio ON (Net %02X)", net);
  ShellState& st = host.state();
  ShellDriver& drv = host.driver();
  st.workflow_busy = true;
  // The target goes out first and the plain "o" follows once the history has its line. Net 0x1A
  // gives "s1 $1A 0"; with broadcast on it is "s3 0 0" and the net is not used.
  drv.command(all ? std::string("s3 0 0") : text("s1 $%X 0", net));
  host.history_add(caption);
  drv.command("o");
  int r = host.transfer_wait(caption, 0);
  drv.list_mode(true);
  device_state_reset(host);
  st.workflow_busy = false;
  if (r == 1) {
    host.beep(Beep::Info);
  } else {
    host_message(host, 3, "Radio ON Failed (%s)", drv.result_name(r).c_str());
    history_printf(host, "ERROR: Radio ON failed");
  }
  return {true, r, true};
}

ServiceOutcome reset_workflow(WorkflowHost& host) {
  uint32_t serial = serial_of(host);
  if (!confirm(host, "Reset Device?",
               text("Reset Device #%06X and perform Restart?\nOk to Reset?", serial)))
    return {};
  ShellState& st = host.state();
  st.workflow_busy = true;
  int r = device_batch(host, "r", text("Reset Device %02X:#%6X", net_of(host), serial));
  host.driver().list_mode(false);
  st.workflow_busy = false;
  // A successful reset sounds the warning beep, not the info beep of the radio workflows. A
  // failure is told by the stop beep and the returned result, without a message box.
  host.beep(r == 1 ? Beep::Warning : Beep::Stop);
  return {true, r, true};
}

ServiceOutcome server_connection_workflow(WorkflowHost& host,
                                          const std::function<void()>& show_terminal) {
  uint32_t serial = serial_of(host);
  if (!confirm(host, "Server Connection?",
               text("Start Server Connection for Device #%06X?\n(Use manual Terminal command "
                    "'cmFLAGS' for details)\nOk to start?",
                    serial)))
    return {};
  // An empty function is allowed and skipped. The call comes before the busy flag is raised.
  if (show_terminal) show_terminal();
  ShellState& st = host.state();
  st.workflow_busy = true;
  int r = device_batch(host, "acm", text("Server Connection %02X:#%6X", net_of(host), serial));
  host.driver().list_mode(false);
  st.workflow_busy = false;
  host.beep(r == 1 ? Beep::Warning : Beep::Stop);
  // The last value follows the result here, while the other three workflows return true for it
  // once the command was sent.
  return {true, r, r == 1};
}

}  // namespace qlx
