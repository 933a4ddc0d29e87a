/*
 * Takes a device from its command-line text to a selected and identified one, and turns the
 * figures into JSON. open must succeed before identify, as it connects the interface and selects
 * the device in the host. The two JSON functions take no readings themselves: they read shared
 * state left by the last workflow (identify_values, par_state, decoder), so call them before
 * working on another device.
 */
#include "tools/qlx_ctl/device_session.h"

#include <cmath>
#include <cstdlib>

#include "common/core/clock_zone.h"
#include "common/core/code_page.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/value_format.h"
#include "common/formats/vp_help.h"
#include "tools/qlx_ctl/ctl_run.h"
#include "workflows/device_values.h"
#include "workflows/identify.h"

namespace qlx::ctl {
namespace {

constexpr int RESULT_NO_REPLY = -7;  // "Timeout/No Reply"

// Device times are this PC's standard time, as the synchronise set them.
std::string time98_text(uint32_t t) {
  return logger_time_iso(t, clock_zone_now());
}

}  // namespace

int DeviceSession::open(const std::string& device_text) {
  // The text is checked first, so a mistyped device ends the command before anything connects. The
  // net may have to be heard over the connection, and select needs it, so these two come last.
  int r = device_argument(device_text, device);
  if (r != EXIT_OK) return r;
  r = open_session(ctl, iface);
  if (r != EXIT_OK) return r;
  r = complete_device(ctl, device, DEVICE_WAIT_MS);
  if (r != EXIT_OK) return r;
  host.select(device.net, device.serial);
  return EXIT_OK;
}

int DeviceSession::identify() {
  if (identify_device(host) == 1) return EXIT_OK;
  fail("identify of %s failed", device_text_of(device).c_str());
  return failure_status();
}

int DeviceSession::failure_status() const {
  // This looks at the host's latest wait, so ask before another exchange with the device replaces
  // that result.
  return host.last_wait_result == RESULT_NO_REPLY ? EXIT_UNREACHED : EXIT_FAILED;
}

std::string device_text_of(const DeviceArg& d) {
  return device_text(d.net, d.serial);
}

nlohmann::json identify_json(const DeviceSession& s) {
  const IdentifyValues& iv = identify_values();
  const DeviceEstimates& est = device_estimates();
  ParState& ps = par_state();
  const DNode& n = ps.d_node;
  // A figure the device did not give becomes null, which keeps it apart from a real 0.
  auto opt = [](const IdInt& v) { return v.present ? nlohmann::json(v.value) : nlohmann::json(); };
  nlohmann::json j;
  j["device"] = device_text_of(s.device);
  char net[8], sno[8];
  std::snprintf(net, sizeof net, "%02X", unsigned(s.device.net & 0xFF));
  std::snprintf(sno, sizeof sno, "%06X", s.device.serial & 0xFFFFFFu);
  j["net"] = net;
  j["serial"] = sno;
  j["interface"] = s.iface;
  j["name"] = n.user.loggername;
  j["device_type"] = n.os.device_typ;
  if (iv.typ_sw.present) {
    char v[16];
    // The high four bits are the main version and the low four the sub-version: 53 (hex 35) gives
    // "V3.5".
    std::snprintf(v, sizeof v, "V%u.%u", iv.sw_version / 16, iv.sw_version % 16);
    j["software"] = v;
  }
  if (iv.arm_version.present) j["arm_firmware"] = iv.arm_version.value;
  nlohmann::json mem = {
      {"total", opt(iv.max_mem)}, {"used", opt(iv.sapos_mem)}, {"read", opt(iv.read_mem)}};
  if (iv.sapos_mem.present && iv.read_mem.present)
    mem["new"] = iv.sapos_mem.value - iv.read_mem.value;
  // The test for a total above 0 avoids a division by zero. A fill level beyond the total is shown
  // as 100, so 1200 of 1000 does not become 120.
  if (iv.max_mem.present && iv.sapos_mem.present && iv.max_mem.value > 0)
    mem["used_percent"] = iv.sapos_mem.value > iv.max_mem.value
                              ? 100.0
                              : double(iv.sapos_mem.value) * 100.0 / double(iv.max_mem.value);
  j["memory"] = mem;
  if (iv.rtc.present) {
    // The clock counts in steps of two seconds, so a count of 1800 stands for 3600 seconds.
    const uint32_t device2 = uint32_t(iv.rtc.value) * 2;
    nlohmann::json clock;
    // A count up to this limit is taken as a clock that started again from 0. Its doubled value is
    // then the time since that start, and pc_time less 3600 seconds is the moment of the reset for
    // a count of 1800.
    if (iv.rtc.value > 31536000) {
      int balance = server_balance(n);
      clock["device_time"] = time98_text(device2);
      // The times are unsigned; without the wider signed type a device 100 seconds behind would
      // give a huge number and not -100.
      clock["deviation_s"] = int64_t(device2) - int64_t(iv.pc_time) - balance;
      clock["server_balance_s"] = balance;
    } else {
      clock["lost"] = true;
      clock["reset_on"] = time98_text(iv.pc_time - device2);
    }
    j["clock"] = clock;
  }
  j["period_s"] = 2 * n.user.periode_2sec;
  j["channels"] = n.os.anz_lkan;
  if (iv.energy_ticks.present)
    j["battery"] = {{"used_percent", est.used}, {"capacity_mAh", est.capacity}};
  nlohmann::json e;
  // An estimate of 0 means there is none, and its key is left out. When all four are 0, e stays
  // null and so does "estimates".
  if (est.mem_full_normal) e["memory_full"] = time98_text(est.mem_full_normal);
  if (est.mem_full_alarm) e["memory_full_alarm"] = time98_text(est.mem_full_alarm);
  if (est.bat_empty_normal) e["battery_empty"] = time98_text(est.bat_empty_normal);
  if (est.bat_empty_alarm) e["battery_empty_alarm"] = time98_text(est.bat_empty_alarm);
  j["estimates"] = e;
  j["files"] = {par_file_path(ps, PAR_FILE_STAMPED), par_file_path(ps, PAR_FILE_CURRENT)};
  j["report"] = s.host.history;
  return j;
}

nlohmann::json measure_values_json() {
  const Decoder& dec = decoder();
  const DNode& node = dec.ps.d_node;
  nlohmann::json values = nlohmann::json::array();
  for (int s = 0; s < readout::SLOT_COUNT; ++s) {
    const ValueSlot& v = dec.slot[s];
    // Unused slots are skipped, so the channel number comes from the slot and not from the place
    // in the array: slots 0 and 2 give channels 1 and 3.
    if (v.kind == VK_NONE) continue;
    bool channel = s < readout::CHANNEL_SLOTS;
    nlohmann::json e;
    e["channel"] = channel ? nlohmann::json(s + 1) : nlohmann::json();
    e["name"] = device_to_utf8(v.name);
    // The node's channel count and the limit PAR_CHANNELS both have to hold before node.channel is
    // read at this index.
    if (channel && uint32_t(s) < node.os.anz_lkan && s < PAR_CHANNELS)
      e["type"] = type_name(node.channel[s].physkan);
    // The unit as the decoder shows it, without the sensor address ("oC@100").
    std::string_view unit = v.unit;
    // Without an '@' find gives npos, and substr then keeps the whole unit.
    unit = unit.substr(0, unit.find('@'));
    if (unit == "(unk.)") unit = {};
    e["unit"] = unit_to_utf8(unit);
    uint32_t code;
    char buf[80];
    if (value_error_code(v, &code)) {
      e["value"] = nullptr;
      e["error"] = value_error_name(code, buf);
    } else {
      std::string text(buf, dec.format_value(s, buf));
      char* end = nullptr;
      double d = std::strtod(text.c_str(), &end);
      // Only a text that strtod reads to its end becomes a number: "21.5" does, "21.5 x" stays
      // text. The isfinite test keeps out infinity and NaN, which JSON numbers cannot express.
      if (end && *end == 0 && !text.empty() && std::isfinite(d))
        e["value"] = d;
      else
        e["value"] = text_to_utf8(text);
    }
    values.push_back(std::move(e));
  }
  return values;
}

}  // namespace qlx::ctl
