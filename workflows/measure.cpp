/*
 * Measures the current device and lists each decoded value as one history line. measure_device
 * runs the batch, decodes the reply into the shared decoder and identify values, then calls
 * measure_line for each slot in use. measure_line reads the same decoder, so it describes whatever
 * was decoded last.
 */
#include "workflows/measure.h"

#include <cstdio>
#include <string>

#include "common/formats/readout_decoder.h"
#include "common/formats/value_format.h"
#include "common/formats/vp_help.h"
#include "workflows/device_batch.h"
#include "workflows/device_values.h"

namespace qlx {

std::string measure_line(int s) {
  const Decoder& dec = decoder();
  const ValueSlot& v = dec.slot[s];
  char value[128];
  int k = std::snprintf(value, 40, "%s ", v.name);
  k += int(dec.format_value(s, value + k));
  // The unit is added only when the upper 16 bits of the slot's flags are zero.
  if (!(v.flags >> 16)) k += std::snprintf(value + k, sizeof value - size_t(k), " %s", v.unit);
  value[k] = 0;
  const DNode& node = dec.ps.d_node;
  char line[320];
  if (s == readout::SLOT_HK_BAT) {
    double used = 0;
    // When no battery use can be worked out, the plain value is returned below without the
    // percentage.
    if (battery_used_measured(node, v.number() * 0.001, &used)) {
      char num[48];
      num[fmt_fixed(used, 1, num)] = 0;
      if (dec.flags & DEC_DECIMAL_COMMA)
        for (char* c = num; *c; ++c)
          if (*c == '.') *c = ',';
      std::snprintf(line, sizeof line, "%s (Battery: %s%% used)", value, num);
      return line;
    }
    return value;
  }
  // Slots from PAR_CHANNELS on have no channel entry, so this return also guards the array access
  // below.
  if (s >= PAR_CHANNELS) return value;
  const DNodeChannel& ch = node.channel[s];
  char desc[160];
  // A cached channel is described by its source index alone; its type is not looked up.
  if (ch.action & ACTION_CACHED) {
    std::snprintf(desc, sizeof desc, "((Cached) Chan. %d)", int(ch.src_index));
  } else {
    const char* n = type_name(ch.physkan);
    uint32_t caps = type_caps(ch.physkan);
    if (!(caps & CAP_SNO24))
      std::snprintf(desc, sizeof desc, "(%s)", n);
    else if (caps & CAP_SRC_INDEX)
      std::snprintf(desc, sizeof desc, "(%s Adr. #%X: Chan. %d)", n, ch.sno24, int(ch.src_index));
    else
      std::snprintf(desc, sizeof desc, "(%s Adr. #%X)", n, ch.sno24);
  }
  std::snprintf(line, sizeof line, "%s     %s", value, desc);
  return line;
}

int measure_device(WorkflowHost& host) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  const unsigned serial = unsigned(st.current_serial) & 0xFFFFFFu;
  int r;
  {
    // The inner block ends the busy state before the result is handled and the values are listed.
    BusyScope busy(st);
    d.clear_measure();
    r = device_batch(host, "m", device_caption(st, "Measure Device"), 0);
  }
  if (r != 1) {
    host.beep(Beep::Stop);
    history_printf(host, "ERROR: Measure #%06X failed (%s)", serial, d.result_name(r).c_str());
    st.last_error = LAST_ERROR_MEASURE;
    return -1;
  }
  host.beep(Beep::Info);
  // A measurement rarely carries the memory figures: those of the last identify stay, so the
  // next read-out still offers the new part and starts behind a wrap.
  const IdentifyValues before = identify_values();
  device_values_decode(host, d.measure_reply(), serial);
  IdentifyValues& iv = identify_values();
  // Each of the three figures is judged on its own, so a new one is kept even when the others are
  // restored.
  for (IdInt IdentifyValues::*f :
       {&IdentifyValues::max_mem, &IdentifyValues::read_mem, &IdentifyValues::sapos_mem})
    if (!(iv.*f).present) iv.*f = before.*f;
  Decoder& dec = decoder();
  dec.units_refresh();
  const int count = decoded_value_count();
  host.history_add("");
  history_printf(host, "------ Measure Device #%06X : %d Value(s): ------", serial, count);
  for (int s = 0; s < readout::SLOT_COUNT; ++s)
    if (dec.slot[s].kind != VK_NONE) host.history_add(measure_line(s));
  return 1;
}

}  // namespace qlx
