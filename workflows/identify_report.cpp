/*
 * Writes the identify report into the history, section by section, from the decoded values and the
 * parsed parameter set. Sections whose values are missing are left out or replaced by a warning.
 * The device counts time in 2-second units, so its values are doubled before they are shown or
 * compared with pc_time, which is in seconds. Only a software type that differs from the parameter
 * set stops the report; identify_device then treats the device as not identified.
 */
#include "workflows/identify_report.h"

#include <string>

#include "common/core/time98.h"
#include "common/formats/value_format.h"
#include "workflows/device_values.h"

namespace qlx {
namespace {

std::string date_text(uint32_t t) {
  char buf[24];
  time98_format(t, buf, 0);
  return buf;
}

void memory_lines(WorkflowHost& host, const IdentifyValues& iv) {
  if (!iv.max_mem.present || !iv.sapos_mem.present) return;
  // The read position may be missing; R is used only where has_r is true.
  const long long T = iv.max_mem.value, U = iv.sapos_mem.value, R = iv.read_mem.value;
  const bool has_r = iv.read_mem.present;
  // Must come before the percentage and the wrap test, as T is the divisor.
  if (T == 0) {
    host.history_add("- *** Warning: Unknown Memory size/Memory defect ***");
    return;
  }
  const double P = double(U) * 100.0 / double(T);
  const bool kb = T % 1024 == 0;
  // The write position runs on past the memory size, so U > T means the memory has wrapped and is
  // full. With T = 65536, U = 70000 and R = 1000, 69000 bytes are new but only 65536 are still
  // held, so 3464 are reported as not read. With R = 10000 the 60000 new bytes are all still
  // available.
  if (U > T) {
    if (T < 65536)
      history_printf(host, "- Memory used: 100.0%% (%d Bytes Total)", int(T));
    else if (!kb)
      history_printf(host, "- Memory used: 100.0%% (%d Bytes)", int(T));
    else
      history_printf(host, "- Memory used: 100.0%% (%d kB)", int(T / 1024));
    if (!has_r) return;
    if (U - R > T)
      history_printf(host, "- %d Bytes NOT read! (Available: %d Bytes)", int(U - R - T), int(T));
    else
      history_printf(host, "- New: %d Bytes (Available: %d Bytes)", int(U - R), int(T));
    return;
  }
  // Sizes from 65536 up are shown in kB when they divide evenly by 1024: 131072 becomes 128 kB,
  // while 100000 stays in bytes.
  if (T < 65536)
    history_printf(host, "- Memory used: %.02f%% (%d Bytes of %d Bytes)", P, int(U), int(T));
  else if (!kb)
    history_printf(host, "- Memory used: %.02f%% (%d of %d Bytes)", P, int(U), int(T));
  else
    history_printf(host, "- Memory used: %.02f%% (%d Bytes of %d kB)", P, int(U), int(T / 1024));
  if (has_r) history_printf(host, "- Already Uploaded: %d Bytes", int(R));
}

void clock_lines(WorkflowHost& host, const DNode& node, const IdentifyValues& iv,
                 uint32_t pc_time) {
  if (!iv.rtc.present) return;
  const int64_t D = iv.rtc.value;
  if (D > RTC_LOST_MAX) {
    bool from_set = false;
    int B = server_balance(node, &from_set);
    if (from_set) history_printf(host, "- Server Balance: %d secs", B);
    history_printf(host, "- Device Time: %s", date_text(uint32_t(2 * D)).c_str());
    // A positive figure means the device is ahead of the PC. The server balance is taken off
    // first: a device 60 secs ahead with a balance of 60 shows 0.
    history_printf(host, "- Deviation to PC Time: %d secs", int(2 * D - int64_t(pc_time) - B));
  } else {
    host.history_add("- *** Warning: Device Time lost ***");
    // After a reset the counter holds the time since then: D = 1800 puts the reset 3600 secs
    // before pc_time.
    history_printf(host, "- Device Reset on: %s", date_text(uint32_t(pc_time - 2 * D)).c_str());
  }
}

// The estimates need the reading interval of the housekeeping records and, for the battery,
// its size; a parameter set without them gets a warning instead of dates made of a division
// by zero.
void estimate_lines(WorkflowHost& host, const DNode& node, const IdentifyValues& iv,
                    uint32_t pc_time) {
  if (node.user.hkd_reload_value == 0) {
    host.history_add("- *** Warning: No Estimates (HK reload value is 0) ***");
    return;
  }
  // The estimates go into the shared device_estimates, and the lines below read them from there.
  DeviceEstimates& e = device_estimates();
  estimates_compute(node, iv, e, pc_time);
  // Battery lines need both the 0x20 bit in the set and energy ticks in the reply. Without them
  // the memory estimate is still written, but nothing about the battery follows.
  const bool energy = (node.os.hk_bitmask & 0x20) && iv.energy_ticks.present;
  const bool battery_known = node.gsm_etal.battery_total != 0;
  if (energy && !battery_known)
    host.history_add("- *** Warning: No Battery Estimates (Battery size is 0) ***");
  if (energy && battery_known && (node.user.hk_bits & 0x20))
    history_printf(host, "- Battery:  %.3f%% used (of %d mAh)", double(e.used), int(e.capacity));
  const long long T = iv.max_mem.present ? iv.max_mem.value : 0;
  if (T != 0 && node.user.stopmode != 0xEE) {
    history_printf(host, "- Estimated Memory full (Normal):  %s",
                   date_text(e.mem_full_normal).c_str());
    if (node.user.periode_alarm != 0)
      history_printf(host, "- Estimated Memory full (Alarm):   %s",
                     date_text(e.mem_full_alarm).c_str());
  } else {
    host.history_add("- Estimated Memory full: <'Record' stopped>");
  }
  if (!energy) return;
  // With modem type and mode both set, a pointer to the manual replaces the battery dates.
  if (node.os.gsm_typ != 0 && node.gsm_etal.gsm_mode != 0) {
    host.history_add("- Internet active: See Manual for Battery life");
    return;
  }
  if (!battery_known) return;
  history_printf(host, "- Estimated Battery empty  (Normal): %s",
                 date_text(e.bat_empty_normal).c_str());
  // A date of 0 stands for no alarm estimate, and its line is left out.
  if (e.bat_empty_alarm != 0)
    history_printf(host, "- Estimated Battery empty (Alarm):  %s",
                   date_text(e.bat_empty_alarm).c_str());
}

}  // namespace

int identify_report(WorkflowHost& host, const DNode& node, const IdentifyValues& iv,
                    uint32_t pc_time) {
  const std::string rule(63, '-');
  host.history_add(rule);
  history_printf(host, "Device #%06X: '%s'", unsigned(host.state().current_serial) & 0xFFFFFFu,
                 node.user.loggername);
  host.history_add("");
  if (iv.code.present) {
    char text[48];
    history_printf(host, "- *** INFO: '%s'", modem_status_name(uint32_t(iv.code.value), text));
    host.beep(Beep::Warning);
    host.pause_ms(100);
  }
  if (iv.typ_sw.present) {
    // The version packs major and minor into one number, minor in the low four bits: 35 (0x23) is
    // shown as V2.3.
    history_printf(host, "- Software Version: V%d.%d (Device Type: %d)", int(iv.sw_version / 16),
                   int(iv.sw_version % 16), int(iv.sw_type));
    if (node.os.device_typ != iv.sw_type) {
      history_printf(host, "*** ERROR: OS-Type:%u <> SW-Type:%u", node.os.device_typ, iv.sw_type);
      host.beep(Beep::Stop);
      host.pause_ms(300);
      // Leaves before the closing rule: with a foreign software type the rest of the set cannot be
      // relied on for the lines below.
      return -1;
    }
  }
  if (iv.arm_version.present)
    history_printf(host, "- ARM Firmware Ver.: %d", int(iv.arm_version.value));
  memory_lines(host, iv);
  clock_lines(host, node, iv, pc_time);
  if (node.os.anz_lkan != 0) history_printf(host, "- %d Channels", int(node.os.anz_lkan));
  history_printf(host, "- Periode %d secs", int(2 * node.user.periode_2sec));
  if (iv.wake.present) history_printf(host, "- Next Wake in %d secs", int(2 * iv.wake.value));
  estimate_lines(host, node, iv, pc_time);
  host.history_add(rule);
  return 1;
}

}  // namespace qlx
