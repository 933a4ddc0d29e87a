/*
 * Describes the edits of the parameter forms in two constant tables, one for the whole logger and
 * one for a channel, and works on them row by row. A row holds the offset of its member with
 * limits, format, visibility and store rule. form_fill turns the member into a FieldValue,
 * form_store writes an edited one back, and form_display makes a text for reading; each switches
 * on the row's kind. form_refusal belongs before form_store, which takes an integer text without a
 * number as 0. The types a channel may have come from the logger's own lists in os.
 */
#include "common/formats/form_fields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/time98.h"
#include "common/formats/field_convert.h"
#include "common/formats/number_text.h"
#include "common/formats/vp_help.h"

namespace qlx {

// Indexed by the unit number that period_to_unit returns and unit_to_period takes, so the order
// has to stay in step with those two.
const char* const PERIOD_UNITS[3] = {"sec", "min", "hr"};

namespace {

// US offsets count from the start of DNode and CH offsets from the start of DNodeChannel. at()
// picks the base by the row's channel flag, so a CH member needs a row with that flag set.
#define US(m) FORM_NODE(user, DNodeUser, m)
#define CH(m) FORM_CHANNEL(m)

// Short-hands for the rows; every row spells out what differs from its kind's defaults.
constexpr FormField edit_int(const char* name, const char* caption, const char* label,
                             FormArea area, size_t member, int base, int64_t min, int64_t max,
                             const char* format, FormVis vis, uint32_t vis_bits, const char* hint,
                             uint8_t row, uint8_t col, bool channel = false) {
  // The initialisers are positional and must follow the member order of FormField. The three zeros
  // after the format are on, off and keep, which matter to check boxes only.
  return {name,      caption, label, area, FK_INT, channel, member, base,     min,
          max,       format,  0,     0,    0,      FC_BIT,  vis,    vis_bits, CUE_NONE,
          FS_ALWAYS, nullptr, hint,  row,  col,    false,   false};
}
constexpr FormField edit_period(const char* name, const char* caption, const char* label,
                                size_t member, int64_t min, int64_t max, uint32_t vis_bits,
                                const char* hint, uint8_t row) {
  return {name,      caption, label, FA_GLOBAL, FK_PERIOD, false,  member,     10,       min,
          max,       "%u",    0,     0,         0,         FC_BIT, FV_VISBITS, vis_bits, CUE_NONE,
          FS_ALWAYS, nullptr, hint,  row,       0,         false,  false};
}
// on and off are the bits put in for the two states, keep the mask of bits that survive a store.
// Where several boxes share a word, keep has to hold the bits of the others and leave out its own;
// with keep 0 the box owns the whole word.
constexpr FormField check(const char* name, const char* caption, const char* label, FormArea area,
                          size_t member, uint32_t on, uint32_t off, uint32_t keep, FormCheck test,
                          FormVis vis, uint32_t vis_bits, FormCue cue, uint8_t row, uint8_t col,
                          bool channel = false, FormStore store = FS_ALWAYS) {
  return {name,  caption, label,   area, FK_CHECK, channel, member, 10,       0,
          0,     nullptr, on,      off,  keep,     test,    vis,    vis_bits, cue,
          store, nullptr, nullptr, row,  col,      false,   false};
}
constexpr FormField edit_float(const char* name, const char* caption, const char* label,
                               size_t member, FormVis vis, uint32_t vis_bits, FormStore store,
                               const char* hint, uint8_t row, uint8_t col) {
  // The zeros for min and max are no limits here: FK_FLOAT is read by float_read, which has none.
  return {name,  caption, label, FA_CHANNEL, FK_FLOAT, true,   member, 10,       0,
          0,     nullptr, 0,     0,          0,        FC_BIT, vis,    vis_bits, CUE_NONE,
          store, nullptr, hint,  row,        col,      false,  false};
}
// The meaning of max depends on the kind: for FK_TEXT the longest text without its terminator, for
// FK_LIST the highest index that is stored. items is the '|' separated list of an FK_LIST row.
constexpr FormField special(const char* name, const char* caption, const char* label, FormArea area,
                            FormKind kind, bool channel, size_t member, int64_t max, FormVis vis,
                            uint32_t vis_bits, const char* items, const char* hint, uint8_t row,
                            uint8_t col) {
  return {name,      caption, label, area, kind, channel, member, 10,       0,
          max,       nullptr, 0,     0,    0,    FC_BIT,  vis,    vis_bits, CUE_NONE,
          FS_ALWAYS, items,   hint,  row,  col,  false,   false};
}

// Each of the seven hk_bits boxes takes its own bit out of this mask, so SupplyCheck keeps 0xEE.
// Bits 8 and up are dropped as well.
constexpr uint32_t HK_KEEP = 0xEF;  // hk_bits bit 4 is always written as 0

// Rows 0..5: edits in two columns; rows 10 and up: rows of check boxes.
const FormField GLOBAL[] = {
    edit_int("BusOnTimeEdit", "Power Up Wait  (msec):", "Power Up Wait", FA_BUS, US(bus_ontime), 10,
             1, 59999, "%d", FV_VISBITS, 0x0020, "1-59999 msec", 0, 0),
    edit_int("BusMinEdit", "Sensor Warmup Wait (sec):", "Sensor Warmup Wait", FA_BUS, US(bus_min),
             10, 0, 255, "%d", FV_VISBITS, 0x0800, "0-255 sec", 1, 0),
    edit_int("BusMaxEdit", "Measure (sec):", "Measure", FA_BUS, US(bus_max), 10, 0, 255, "%d",
             FV_VISBITS, 0x0040, "0-255 sec", 2, 0),
    edit_int("HkCounterEdit", "HK-Counter:", "HK-Counter", FA_GLOBAL, US(hkd_reload_value), 10, 1,
             99, "%d", FV_VISBITS, 0x0001, "Readings per housekeeping record (1-99)", 3, 0),
    edit_int("NetEdit", "Net: ", "Net", FA_GLOBAL, US(rf_net), 16, 0, 0xFF, "%02X", FV_ALWAYS, 0,
             "Radio net, two hex digits (00-FF)", 1, 1),
    edit_int("ClockDivEdit", "Clock Divider:", "Clock Divider", FA_GLOBAL, US(clock_adj_value), 10,
             10000, 55000, "%d", FV_ALWAYS, 0, "10000-55000", 3, 1),
    check("SupplyCheck", "Supply", "Log HK Supply", FA_GLOBAL, US(hk_bits), 0x01, 0,
          HK_KEEP & ~0x01u, FC_BIT, FV_HKMASK, 0x01, CUE_NONE, 11, 0),
    check("TemperatureCheck", "Temperature", "Log HK Temperature", FA_GLOBAL, US(hk_bits), 0x02, 0,
          HK_KEEP & ~0x02u, FC_BIT, FV_HKMASK, 0x02, CUE_NONE, 11, 1),
    check("HumidityCheck", "Humidity", "Log HK Humidity", FA_GLOBAL, US(hk_bits), 0x04, 0,
          HK_KEEP & ~0x04u, FC_BIT, FV_HKMASK, 0x04, CUE_NONE, 11, 2),
    check("PressureCheck", "Air Pressure", "Log HK Air Pressure", FA_GLOBAL, US(hk_bits), 0x08, 0,
          HK_KEEP & ~0x08u, FC_BIT, FV_HKMASK, 0x08, CUE_NONE, 11, 3),
    check("BatCapCheck", "Bat.Cap.", "Log HK Bat.Cap.", FA_GLOBAL, US(hk_bits), 0x20, 0,
          HK_KEEP & ~0x20u, FC_BIT, FV_HKMASK, 0x20, CUE_NONE, 11, 4),
    check("AgeLiveCheck", "Age in Live Values", "Age in Live Values", FA_GLOBAL, US(hk_bits), 0x40,
          0, HK_KEEP & ~0x40u, FC_BIT, FV_VISBITS, 0x0001, CUE_NONE, 12, 0),
    check("DateLiveCheck", "Date/Time in Live Values", "Date/Time in Live Values", FA_GLOBAL,
          US(hk_bits), 0x80, 0, HK_KEEP & ~0x80u, FC_BIT, FV_VISBITS, 0x0001, CUE_NONE, 12, 1),
    special("SdiEdit", "SDI12:", "SDI12", FA_GLOBAL, FK_CHAR, false, US(sdi_adr), 1, FV_VISBITS,
            0x0008, nullptr, "SDI12 address, one character", 2, 1),
    special("LiveModeList", "Live-Mode:", "Live-Mode", FA_GLOBAL, FK_LIST, false, US(livemode), 2,
            FV_VISBITS, 0x0010, "Off|Smart|Always", "Live values by radio", 4, 0),
    check("RadioOnCheck", "'Radio ON' after Reset", "'Radio ON' after Reset", FA_GLOBAL,
          US(userbits), 1, 0, 0, FC_BIT, FV_ALWAYS, 0, CUE_YELLOW_UNCHECKED, 10, 2),
    check("RecordCheck", "Record", "Record", FA_GLOBAL, US(stopmode), 0, 0xEE, 0, FC_NOT_OFF,
          FV_VISBITS, 0x0001, CUE_RED_UNCHECKED, 10, 0),
    check("VisLinkCheck", "Visible Link", "Visible Link", FA_GLOBAL, US(vis_link), 1, 0, 0,
          FC_NONZERO, FV_VISBITS, 0x2000, CUE_AQUA_CHECKED, 10, 3),
    check("OverwriteCheck", "Overwrite", "Overwrite", FA_GLOBAL, US(memorymode), 1, 0, 0, FC_BIT,
          FV_VISBITS, 0x0100, CUE_YELLOW_UNCHECKED, 10, 1),
    special("NameEdit", "Name:", "Name", FA_GLOBAL, FK_TEXT, false, US(loggername), 20, FV_ALWAYS,
            0, nullptr, "Name of the logger (at most 20 characters)", 0, 1),
    edit_period("AlarmPeriodEdit", "Alarm Period:", "Alarm Period", US(periode_alarm), 0, 43200,
                0x0004, "Period in alarm state; 0 = no alarm period", 2),
    edit_period("PeriodOffsetEdit", "Period Offset:", "Period Offset", US(periode_offset), 0, 43199,
                0x0002, "Offset of the readings within the period", 1),
    edit_period("PeriodEdit", "Period:", "Period", US(periode_2sec), 1, 43200, 0x0001,
                "Recording period", 0),
};

// FS_IE leaves the stored value alone while the edit is disabled, FS_ISE also while it is hidden.
constexpr FormStore FS_IE = FS_IF_ENABLED;
constexpr FormStore FS_ISE = FS_IF_SHOWN_ENABLED;

// LogCheck, AlarmCheck and CachedCheck share the action word, and each keeps just the bits of the
// other two; a new action bit has to be added to all three keep masks or a store clears it.
// XBytesEdit has member 0 because its bytes lie in DNode::x and are found by channel and width,
// not by offset.
const FormField CHANNEL[] = {
    special("UnitEdit", "Unit:", "Unit", FA_CHANNEL, FK_TEXT, true, CH(einheit), 6, FV_ALWAYS, 0,
            nullptr, "Unit text (at most 6 characters)", 1, 0),
    edit_int("IdEdit", "ID:", "ID", FA_CHANNEL, CH(id), 10, 0, 65535, "%d", FV_ALWAYS, 0,
             "Database identity (0 = none)", 1, 1, true),
    edit_int("IndexEdit", "Index:", "Index", FA_CHANNEL, CH(src_index), 10, 0, 255, "%d", FV_CAPS,
             CAP_SRC_INDEX, "Sub-channel of the sensor, or the channel of the cached value", 4, 0,
             true),
    edit_int("CmdEdit", "Cmd./Acc.:", "Cmd./Acc.", FA_CHANNEL, CH(messbits), 16, 0, 0xFFFF, "%04X",
             FV_CAPS_MEASURED, CAP_MESSBITS, "Measure command bits (hex)", 5, 0, true),
    edit_int("SnoEdit", "S.No.:", "S.No.", FA_CHANNEL, CH(sno24), 16, 0, 0xFFFFFF, "%X",
             FV_CAPS_MEASURED, CAP_SNO24, "Serial number or bus address of the sensor (hex)", 4, 1,
             true),
    check("LogCheck", "Log Channel", "Log Channel", FA_CHANNEL, CH(action), ACTION_LOG, 0,
          ACTION_ALARM | ACTION_CACHED, FC_BIT, FV_ALWAYS, 0, CUE_NONE, 10, 0, true),
    check("AlarmCheck", "Check Alarms", "Check Alarms", FA_CHANNEL, CH(action), ACTION_ALARM, 0,
          ACTION_LOG | ACTION_CACHED, FC_BIT, FV_VISBITS, 0x0004, CUE_NONE, 10, 1, true),
    check("CachedCheck", "No Measure, use cached Values", "No Measure", FA_CHANNEL, CH(action),
          ACTION_CACHED, 0, ACTION_LOG | ACTION_ALARM, FC_BIT, FV_CAPS, CAP_SRC_INDEX, CUE_NONE, 10,
          2, true, FS_IF_SHOWN_CHECKED),
    edit_float("ScaleOffsetEdit", "Scale:   Offset:", "Offset", CH(offset), FV_ALWAYS, 0, FS_IE,
               "value = measured value x Multi - Offset", 2, 0),
    edit_float("MultiEdit", "Multi:", "Multi", CH(steilheit), FV_ALWAYS, 0, FS_IE,
               "value = measured value x Multi - Offset", 2, 1),
    edit_float("AlarmLowEdit", "Alarm:   Low:", "Alarm Low", CH(alarm_low), FV_VISBITS, 0x0004,
               FS_ISE, "Lower alarm limit", 3, 0),
    edit_float("AlarmHighEdit", "High:", "Alarm High", CH(alarm_hi), FV_VISBITS, 0x0004, FS_ISE,
               "Upper alarm limit", 3, 1),
    special("TypeList", "Type:", "Type", FA_CHANNEL, FK_TYPE, true, CH(physkan), 0, FV_ALWAYS, 0,
            nullptr, "Sensor type", 0, 0),
    special("XBytesEdit", "Digital ID:", "Digital ID", FA_CHANNEL, FK_XBYTES, true, 0, 0, FV_CAPS,
            CAP_X8 | CAP_X16, nullptr, "Extra bytes of the digital sensor", 6, 0),
};

// Address of the row's member, counted from the channel record or from the whole node. Nothing
// checks the cast, so T must be the member's real type, and for channel rows ch must lie in 0..47;
// other rows ignore it.
template <typename T>
T* at(DNode& n, const FormField& f, int ch) {
  char* base = f.channel ? reinterpret_cast<char*>(&n.channel[ch]) : reinterpret_cast<char*>(&n);
  return reinterpret_cast<T*>(base + f.member);
}
template <typename T>
const T* at(const DNode& n, const FormField& f, int ch) {
  const char* base =
      f.channel ? reinterpret_cast<const char*>(&n.channel[ch]) : reinterpret_cast<const char*>(&n);
  return reinterpret_cast<const T*>(base + f.member);
}

// The row's format for unsigned fields ("%02X", "%X"); signed decimal for "%d".
std::string printf_text(const char* fmt, int64_t v) {
  char buf[32];
  // Printed in 64 bits, so an unsigned member above 2147483647 does not come out negative while a
  // signed one keeps its minus.
  if (std::strcmp(fmt, "%d") == 0)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, fmt, static_cast<unsigned>(v));
  return buf;
}

// Widens by the row's signedness: the word 0xFFFFFFFF becomes -1 in a signed row and 4294967295 in
// any other.
int64_t int_of(const DNode& n, const FormField& f, int ch) {
  return f.is_signed ? int64_t(*at<int32_t>(n, f, ch)) : int64_t(*at<uint32_t>(n, f, ch));
}

// FC_NOT_OFF serves rows whose on value is 0, where a bit test could never succeed: Record is
// unchecked for stopmode 0xEE and checked for 0 or any other value. FC_NONZERO accepts any set
// bit, the default only those in on.
bool check_of(const FormField& f, uint32_t v) {
  switch (f.test) {
    case FC_NOT_OFF:
      return v != f.off;
    case FC_NONZERO:
      return v != 0;
    default:
      return (v & f.on) != 0;
  }
}

// Index 1 of "Off|Smart|Always" gives "Smart". A negative index, one past the last item or a null
// list gives the number itself as text.
std::string list_item(const char* items, int index) {
  for (int i = 0; items && *items; ++i) {
    const char* end = std::strchr(items, '|');
    size_t len = end ? size_t(end - items) : std::strlen(items);
    if (i == index) return std::string(items, len);
    items += len + (end ? 1 : 0);
  }
  return std::to_string(index);
}

}  // namespace

// The table is static, so the pointer stays valid for the whole run.
const FormField* global_fields(size_t* count) {
  *count = sizeof GLOBAL / sizeof GLOBAL[0];
  return GLOBAL;
}

const FormField* channel_fields(size_t* count) {
  *count = sizeof CHANNEL / sizeof CHANNEL[0];
  return CHANNEL;
}

// Names are compared exactly, and the global table is searched first. Null when neither table has
// the name.
const FormField* form_field_find(const char* name) {
  for (const auto* table : {&GLOBAL[0], &CHANNEL[0]}) {
    // Both arrays have decayed to pointers here, so the length is chosen by comparing addresses.
    size_t n = table == GLOBAL ? std::size(GLOBAL) : std::size(CHANNEL);
    for (size_t i = 0; i < n; ++i) {
      if (std::strcmp(table[i].name, name) == 0) return &table[i];
    }
  }
  return nullptr;
}

// The types a channel may be set to. A fixed type (anything but 255) leaves no choice and is
// returned alone. Phys_Fixbytes has 12 entries, hence the limit of 11; later channels go straight
// to the flexible types, which end at the first 255 or after 20 entries. The result can be empty.
std::vector<uint32_t> type_list(const DNode& node, int ch) {
  std::vector<uint32_t> out;
  if (ch >= 0 && ch <= 11 && node.os.Phys_Fixbytes[ch] != 255) {
    out.push_back(node.os.Phys_Fixbytes[ch]);
    return out;
  }
  for (uint32_t code : node.os.Phys_Flexbytes) {
    if (code == 255) break;
    out.push_back(code);
  }
  return out;
}

// An index outside the list falls back to the first type offered, and an empty list to the type
// the channel already has.
uint32_t type_at(const DNode& node, int ch, int index) {
  std::vector<uint32_t> list = type_list(node, ch);
  if (list.empty()) return node.channel[ch].physkan;
  return list[index >= 0 && size_t(index) < list.size() ? index : 0];
}

// The channels' bytes lie back to back at the width of the type: channel 3 starts at byte 24 for
// width 8 and at byte 48 for width 16. CAP_X8 wins if both bits are set, and with neither the text
// is empty.
std::string xbytes_show(const DNode& node, int ch, uint32_t caps, bool* missing) {
  int width = caps & CAP_X8 ? 8 : caps & CAP_X16 ? 16 : 0;
  // Compares with the space for all anz_lkan channels, not just this one: 10 channels of width 8
  // need 80 bytes, so an x_count of 64 is reported as missing.
  if (missing) *missing = width && node.x_count < node.os.anz_lkan * uint32_t(width);
  std::string out;
  for (int i = 0; i < width; ++i) {
    size_t pos = size_t(width) * ch + i;
    unsigned b = pos < PAR_X_MAX ? node.x[pos] : 0;
    char buf[8];
    // Width 8 is shown in decimal and width 16 in hex; xbytes_store has to parse with the same
    // bases.
    std::snprintf(buf, sizeof buf, width == 8 ? "%u" : "%02X", b);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

// Takes width numbers from the text and limits each to 0..255. A missing or limited number counts
// an error but is still stored, as 0 or the limit, and the text is not rewritten.
void xbytes_store(DNode& node, int ch, uint32_t caps, const std::string& text, int& errors) {
  int width = caps & CAP_X8 ? 8 : caps & CAP_X16 ? 16 : 0;
  int base = width == 8 ? 10 : 16;
  const char* p = text.c_str();
  for (int i = 0; i < width; ++i) {
    char* end = nullptr;
    long long v = std::strtoll(p, &end, base);
    // Without a number p stays put, so the rest fails too: "1 300 x" at width 8 stores 1, 255 and
    // six zeros and counts seven errors.
    if (end == p) {
      v = 0;
      ++errors;
    } else if (v < 0) {
      v = 0;
      ++errors;
    } else if (v > 255) {
      v = 255;
      ++errors;
    }
    if (end != p) p = end;
    while (*p == ' ') ++p;
    size_t pos = size_t(width) * ch + i;
    if (pos < PAR_X_MAX) node.x[pos] = uint8_t(v);
  }
}

// Sets only what the kind uses: text, index (for a period both) or checked. shown and enabled stay
// as the caller set them.
void form_fill(const DNode& node, const FormField& f, int ch, FieldValue& v) {
  switch (f.kind) {
    case FK_INT:
      v.text = printf_text(f.format, int_of(node, f, ch));
      break;
    case FK_PERIOD: {
      int unit = 0;
      v.text = std::to_string(period_to_unit(*at<uint32_t>(node, f, ch), &unit));
      v.index = unit;
      break;
    }
    case FK_TEXT:
      v.text = at<char>(node, f, ch);
      break;
    case FK_CHAR: {
      uint32_t c = *at<uint32_t>(node, f, ch);
      // Anything outside '0'..'z' shows as '0', so an erased word of 0xFFFFFFFF does not turn into
      // a stray character.
      v.text = std::string(1, c < '0' || c > 'z' ? '0' : char(c));
      break;
    }
    case FK_FLOAT:
      v.text = float_show(*at<double>(node, f, ch));
      break;
    case FK_LIST:
      v.index = int(*at<uint32_t>(node, f, ch));
      break;
    case FK_CHECK:
      v.checked = check_of(f, *at<uint32_t>(node, f, ch));
      break;
    case FK_TYPE: {
      std::vector<uint32_t> list = type_list(node, ch);
      // Stays -1 when the list does not offer the channel's type, and form_store then keeps that
      // type. The loop runs on after a match, so of two equal codes the later index counts.
      v.index = -1;
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == node.channel[ch].physkan) v.index = int(i);
      }
      break;
    }
    case FK_XBYTES:
      v.text = xbytes_show(node, ch, type_caps(node.channel[ch].physkan));
      break;
  }
}

// Writes one edit into the node. A corrected number is stored all the same, with the correction in
// v.text and errors raised, so the caller must look at errors before using the node. fill_caps has
// to be the caps of the type the edit was filled with, which may differ from the present type.
void form_store(DNode& node, const FormField& f, int ch, FieldValue& v, int& errors,
                uint32_t fill_caps) {
  // FS_IF_SHOWN_CHECKED does not return early: a hidden box of that kind is still written, as
  // unchecked.
  if (f.store == FS_IF_ENABLED && !v.enabled) return;
  if (f.store == FS_IF_SHOWN_ENABLED && !(v.shown && v.enabled)) return;
  switch (f.kind) {
    case FK_INT: {
      int64_t x = int_read(v.text, f.min, f.base, f.max, errors);
      if (f.is_signed)
        *at<int32_t>(node, f, ch) = int32_t(x);
      else
        *at<uint32_t>(node, f, ch) = uint32_t(x);
      break;
    }
    case FK_PERIOD: {
      int64_t x = int_read(v.text, f.min, 10, f.max, errors);
      *at<uint32_t>(node, f, ch) = unit_to_period(uint32_t(x), v.index);
      break;
    }
    case FK_TEXT: {
      char* dst = at<char>(node, f, ch);
      // max is the array size less the terminator: 20 for loggername[21], 6 for einheit[7]. A
      // longer text is cut without counting an error.
      std::string cut = v.text.substr(0, size_t(f.max));
      if (cut != dst) std::snprintf(dst, size_t(f.max) + 1, "%s", cut.c_str());
      break;
    }
    case FK_CHAR: {
      // An empty edit, or a character below '0' such as a blank, stores '0'.
      unsigned char c = v.text.empty() ? 0 : static_cast<unsigned char>(v.text[0]);
      *at<uint32_t>(node, f, ch) = c < '0' ? '0' : c;
      break;
    }
    case FK_FLOAT: {
      // The old value goes in so that float_read can recognise its unchanged text: 0.1234567 is
      // shown as 0.123457 and still keeps its full precision.
      double* d = at<double>(node, f, ch);
      *d = float_read(v.text, *d, errors);
      break;
    }
    case FK_LIST:
      // A stored value the list does not offer stays unless the user picks an item.
      if (v.index >= 0 && v.index <= f.max) *at<uint32_t>(node, f, ch) = uint32_t(v.index);
      break;
    case FK_CHECK: {
      // Unchecking LogCheck with action 5 gives (5 & 0xC) | 0 = 4, so the alarm bit survives.
      // Record has keep 0 and replaces the whole word with 0 or 0xEE.
      uint32_t* w = at<uint32_t>(node, f, ch);
      bool on = v.checked && (f.store != FS_IF_SHOWN_CHECKED || v.shown);
      *w = (*w & f.keep) | (on ? f.on : f.off);
      break;
    }
    case FK_TYPE: {
      // An index outside the list: the user picked nothing, and the channel keeps its type
      // even when the list does not offer it.
      size_t offered = type_list(node, ch).size();
      if (v.index >= 0 && size_t(v.index) < offered)
        node.channel[ch].physkan = type_at(node, ch, v.index);
      break;
    }
    case FK_XBYTES:
      // Read in the layout it was shown in: after a type change the edit still holds the
      // old type's bytes, and the new width would overrun into the neighbours' bytes.
      if (v.shown) xbytes_store(node, ch, fill_caps, v.text, errors);
      break;
  }
}

// An empty result means the edit may be stored. Needed because int_read does not count a missing
// number as an error: an emptied Net edit would quietly become 0. Edits that are hidden, or that
// form_store skips because they are disabled, pass.
std::string form_refusal(const FormField& f, const FieldValue& v) {
  if (!v.shown || (f.kind != FK_INT && f.kind != FK_PERIOD)) return {};
  if (f.store == FS_IF_ENABLED && !v.enabled) return {};
  // Hidden edits have already returned, so enabled is all that is left to test.
  if (f.store == FS_IF_SHOWN_ENABLED && !v.enabled) return {};
  if (int_text_has_number(v.text, f.kind == FK_PERIOD ? 10 : f.base)) return {};
  return not_a_number_text(f.label, v.text);
}

// typed has to be copied before form_store runs, because that overwrites v.text. "1G" in the Net
// edit gives "Net: '1G' corrected to '1'".
std::string form_correction_text(const FormField& f, const std::string& typed,
                                 const std::string& now) {
  return std::string(f.label) + ": '" + typed + "' corrected to '" + now + "'";
}

std::string unlisted_text(uint32_t value) {
  return "<?" + std::to_string(value) + "?>";
}

// caps and action come from the caller and not from the node, so they can describe a type or
// action that is not stored yet. vis_bits is a mask of which one common bit is enough: XBytesEdit
// shows for CAP_X8 as well as for CAP_X16.
bool form_visible(const DNode& node, const FormField& f, uint32_t caps, uint32_t action) {
  switch (f.vis) {
    case FV_NEVER:
      return false;
    case FV_VISBITS:
      return (node.os.visbits & f.vis_bits) != 0;
    case FV_HKMASK:
      return (node.os.hk_bitmask & f.vis_bits) != 0;
    case FV_CAPS:
      return (caps & f.vis_bits) != 0;
    case FV_CAPS_MEASURED:
      // A channel that uses a cached value hides its measure command and sensor serial number even
      // if the type has them. IndexEdit uses plain FV_CAPS and stays, since it then names the
      // source channel.
      return (caps & f.vis_bits) != 0 && !(action & ACTION_CACHED);
    default:
      return true;
  }
}

// The result is for reading only: units, quotes and names are added that form_store would not take
// back.
std::string form_display(const DNode& node, const FormField& f, int ch) {
  // Tested before form_fill, so a secret value is never put into a text here.
  if (f.secret) return "***";
  FieldValue v;
  form_fill(node, f, ch, v);
  switch (f.kind) {
    case FK_PERIOD:
      return v.text + " " + PERIOD_UNITS[v.index >= 0 && v.index < 3 ? v.index : 0];
    case FK_LIST:
      return list_item(f.items, v.index);
    case FK_CHECK:
      return v.checked ? "on" : "off";
    case FK_TYPE:
      // Named from the stored code and not through v.index, which is -1 for a type the list does
      // not offer.
      return type_name(node.channel[ch].physkan);
    case FK_TEXT:
      return "'" + v.text + "'";
    default:
      return v.text;
  }
}

// The serial number is not masked, so one with its top byte set prints up to eight digits; with
// "_" and a stamp of at most 23 characters that makes 32, which fits buf.
std::string parset_text(const DNode& node) {
  char stamp[24];
  time98_format(node.user.cookie, stamp, 3);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%06X_%s", node.os.serno, stamp);
  return buf;
}

std::string battery_date_text(const DNode& node) {
  // 0 stands for no recorded date and is not passed to time98_format.
  if (node.gsm_etal.LastBatChange == 0) return "(unknown)";
  char buf[24];
  time98_format(node.gsm_etal.LastBatChange, buf, 0);
  return buf;
}

}  // namespace qlx
