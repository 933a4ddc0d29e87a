/*
 * Runs the firmware updates for the dongle and for the current device: ask for confirmation, let a
 * file be chosen, load it into the shared image buffer, check it, send it and wait for the result.
 * While sending, workflow_busy is set, and afterwards list mode is switched off and the device
 * state reset, whether the transfer worked or not. Result code 1 is the one success; other codes
 * are turned into text by the driver. An ARM image takes its own path, because a terminal command
 * must follow the transfer.
 */
#include "workflows/firmware_update.h"

#include <cstdio>

#include "driver/client/image_buffer.h"
#include "workflows/firmware_file.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

constexpr const char* WARNING_TEXT =
    "\n\nWARNING: Downloading incompatible Firmware may cause malfunction!\nCarefully follow "
    "our Update Instructions.\n\nOk to start Update?";

bool confirm(WorkflowHost& host, const char* caption, const std::string& question) {
  return host.ask({caption, question, Buttons::OkCancel, MsgLevel::Warning}) == ANSWER_OK;
}

// Called after workflow_busy has been cleared, so Enabler runs with the flag already false.
void device_state_reset(WorkflowHost& host) {
  host.state().device_state = 0;
  host.Enabler();
}

constexpr int RESULT_CANCELED = -10;

// The wait behind a sender. When nothing went out (the previous batch is still running, or a
// frame was not delivered and the batch was canceled) there is nothing to wait for: the
// result of whatever batch ended next, perhaps a success, would stand for an image that
// never arrived.
int wait_sent(WorkflowHost& host, int sent, const std::string& caption) {
  // The sender's 1 means the image is on its way and only then is there a transfer to wait for. A
  // -1 becomes -10 (canceled); another code is passed on unchanged, so the caller's message names
  // the sender's own reason.
  if (sent == 1) return host.transfer_wait(caption, 0);
  return sent == -1 ? RESULT_CANCELED : sent;
}

void select_current(WorkflowHost& host) {
  const ShellState& st = host.state();
  // A current_serial of -1 stands for no current device, and the driver's selection is then left
  // as it is.
  if (st.current_serial != -1) host.driver().select(st.current_net & 0xFF, st.current_serial);
}

std::string hex6(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "#%06X", unsigned(v & 0xFFFFFF));
  return t;
}

}  // namespace

ServiceOutcome dongle_firmware_workflow(WorkflowHost& host, const FirmwareHooks& hooks) {
  ShellDriver& drv = host.driver();
  int dongles = drv.dongle_count();
  if (dongles != 1) {
    host_message(host, 3,
                 "Dongle Update only possible\nwith 1 connected Dongle,\n(Currently connected: %d)",
                 dongles);
    return {};
  }
  if (!confirm(host, "Update Wireless USB-Dongle Firmware!",
               std::string("Update Wireless Dongle") + WARNING_TEXT))
    return {};
  std::string path = hooks.choose_file ? hooks.choose_file() : std::string();
  // Cancelling the question or the file choice returns the default outcome, before the image
  // buffer is touched.
  if (path.empty()) return {};
  ImageBuffer& img = image_buffer();
  ServiceOutcome out{true, 0, true};
  int length = image_load(img, path);
  // A file the loader rejects skips the sending but still reaches the pause and the reconnect at
  // the end. One refused by dongle_image_check returns before both.
  if (length > 0) {
    ImageVerdict v = dongle_image_check(img);
    if (!v.ok) {
      host.message(3, v.error);
      return {true, 0, false};
    }
    // Index 0 is the right dongle because exactly one was required at the start.
    uint32_t serial = drv.dongle_serial(0);
    history_printf(host, "Firmware: Update Wireless Dongle %s (%d Bytes)", hex6(serial).c_str(),
                   length);
    ShellState& st = host.state();
    st.workflow_busy = true;
    select_current(host);
    int r = wait_sent(host, drv.send_dongle_image(img), "Update Wireless Dongle " + hex6(serial));
    host.pause_ms(500);
    drv.list_mode(false);
    st.workflow_busy = false;
    device_state_reset(host);
    out.result = r;
    if (r != 1) {
      host_message(host, 3, "Update Failed (%s)", drv.result_name(r).c_str());
      history_printf(host, "ERROR: Update failed");
    }
  }
  host.pause_ms(500);
  if (hooks.reconnect) hooks.reconnect();
  return out;
}

namespace {

// Works in two steps: the image goes out with 'A', and only after result 1 is the command "a cZ"
// sent. The outcome carries the result of the image transfer; a failed command is reported in the
// history and in a box.
ServiceOutcome arm_update(WorkflowHost& host, ImageBuffer& img) {
  ShellDriver& drv = host.driver();
  ShellState& st = host.state();
  std::string device = hex6(uint32_t(st.current_serial));
  history_printf(host, "ARM Firmware: Update Wireless Device %s (%d Bytes)", device.c_str(),
                 img.length);
  st.workflow_busy = true;
  select_current(host);
  int r = wait_sent(host, drv.send_device_image(img, 'A'), "ARM Update Wireless Device " + device);
  drv.list_mode(false);
  st.workflow_busy = false;
  device_state_reset(host);
  if (r != 1) {
    host_message(host, 3, "ARM Update Failed (%s)", drv.result_name(r).c_str());
    history_printf(host, "ERROR: ARM Update failed");
    return {true, r, true};
  }
  history_printf(host, "ARM Firmware Update - > Terminal 'cZ'...");
  host.message(1, "ARM Firmware Update OK!\nSending Terminal 'cZ'...");
  // The busy flag was cleared for the message box, so the command step sets it again and selects
  // the device anew.
  st.workflow_busy = true;
  select_current(host);
  int taken = drv.command("a cZ");
  drv.list_mode(false);
  st.workflow_busy = false;
  if (taken == 1) {
    history_printf(host, "ARM Firmware OK.");
    host.beep(Beep::Info);
    host.message(1, "ARM Firmware OK.\nWait 60 sec until LEDs off...");
  } else {
    history_printf(host, "ARM Firmware Error: Terminal 'cZ' (%s)", drv.result_name(taken).c_str());
    host_message(host, 3, "ARM Firmware Error: Terminal 'cZ' (%s)", drv.result_name(taken).c_str());
  }
  return {true, r, true};
}

}  // namespace

ServiceOutcome device_firmware_workflow(WorkflowHost& host, const FirmwareHooks& hooks) {
  ShellState& st = host.state();
  std::string device = hex6(uint32_t(st.current_serial));
  if (!confirm(host, "Update Wireless Device Firmware!",
               "Update Firmware to Wireless Device " + device + WARNING_TEXT))
    return {};
  std::string path = hooks.choose_file ? hooks.choose_file() : std::string();
  if (path.empty()) return {};
  ImageBuffer& img = image_buffer();
  // Nothing has been sent at this point, so a load failure ends here without touching the busy
  // flag or the device state.
  if (image_load(img, path) <= 0) return {true, 0, true};
  ImageVerdict v = device_image_check(img);
  if (!v.ok) {
    host.message(3, v.error);
    return {true, 0, false};
  }
  if (v.kind == DeviceImage::Arm) return arm_update(host, img);
  // Must happen before sending, as it writes the serial into the buffer. The return value is not
  // needed: an image that already holds a serial goes out unchanged.
  if (v.kind == DeviceImage::Parameters) param_template_fill(img, uint32_t(st.current_serial));

  ShellDriver& drv = host.driver();
  history_printf(host, "Firmware: Update Wireless Device %s (%d Bytes)", device.c_str(),
                 img.length);
  st.workflow_busy = true;
  select_current(host);
  int r = wait_sent(host, drv.send_device_image(img, 'W'), "Update Wireless Device " + device);
  drv.list_mode(false);
  st.workflow_busy = false;
  device_state_reset(host);
  if (r == 1) {
    history_printf(host, "Firmware Update OK");
    host.beep(Beep::Info);
  } else {
    host_message(host, 3, "Update Failed (%s)", drv.result_name(r).c_str());
    history_printf(host, "ERROR: Update failed");
  }
  return {true, r, true};
}

}  // namespace qlx
