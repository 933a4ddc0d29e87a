// Readings of the decoder: the value table, parameter-set tracking and the CSV lines.
#include <cstring>
#include <vector>

#include "common/core/binfield.h"
#include "common/core/time98.h"
#include "common/formats/par_file.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/value_format.h"
#include "common/formats/vp_help.h"

namespace qlx {

using namespace readout;

void Decoder::clear_values() {
  for (int i = 0; i < pending_; ++i) slot[pending_slots_[i]].kind = VK_NONE;
  pending_ = 0;
}

void Decoder::table_clear() {
  for (ValueSlot& v : slot) {
    v.kind = VK_NONE;
    v.seen = false;
  }
  pending_ = 0;
}

namespace {

// The default names of the channel slots, made once.
struct ChannelNames {
  char name[CHANNEL_SLOTS][8];
  ChannelNames() {
    for (int i = 0; i < CHANNEL_SLOTS; ++i) std::snprintf(name[i], sizeof name[i], "#%d", i + 1);
  }
};
const ChannelNames& channel_names() {
  static const ChannelNames n;
  return n;
}

void channel_defaults(ValueSlot& v, int i, uint32_t device_typ) {
  std::memcpy(v.name, channel_names().name[i], sizeof channel_names().name[i]);
  std::memcpy(v.unit, "(unk.)", 7);
  v.offset = 0;
  if (device_typ < DEVICE_TYP_I16) {
    v.flags = 0;
    v.factor = 1;
    v.format[0] = 0;
    v.fmt_code = 0;
  } else {
    static const ValueSlot scaled = [] {
      ValueSlot t;
      slot_set_format(t, "%.2f");
      return t;
    }();
    v.flags = FMT_SCALED;
    v.factor = 0.01f;
    std::memcpy(v.format, scaled.format, sizeof v.format);
    v.fmt_code = scaled.fmt_code;
  }
}

// The housekeeping slots as they start, made once.
const ValueSlot* hk_defaults() {
  static const std::vector<ValueSlot> rows = [] {
    std::vector<ValueSlot> r(48);
    for (int i = 0; i < 48; ++i) {
      ValueSlot& v = r[size_t(i)];
      const HkRow& h = HK_TABLE[i];
      std::snprintf(v.name, sizeof v.name, "%s", h.name);
      std::snprintf(v.unit, sizeof v.unit, "%s", h.unit);
      v.flags = h.flags;
      v.factor = h.factor;
      v.offset = 0;
      slot_set_format(v, h.format);
    }
    return r;
  }();
  return rows.data();
}

}  // namespace

void Decoder::table_defaults() {
  uint32_t typ = ps.d_node.os.device_typ;
  for (int i = 0; i < CHANNEL_SLOTS; ++i) channel_defaults(slot[i], i, typ);
  const ValueSlot* hk = hk_defaults();
  for (int i = 0; i < 48; ++i) {
    ValueSlot& v = slot[HK_SLOT_BASE + i];
    uint8_t kind = v.kind;
    bool seen = v.seen;
    uint32_t raw = v.raw;
    v = hk[i];
    v.kind = kind;
    v.seen = seen;
    v.raw = raw;
  }
  for (ValueSlot& v : slot) v.fast = slot_fast_kind(v);
}

void Decoder::units_refresh() {
  const DNode& d = ps.d_node;
  uint32_t n = d.os.anz_lkan < uint32_t(PAR_CHANNELS) ? d.os.anz_lkan : PAR_CHANNELS;
  // The loaded set also tells how the channels are recorded (floats or hundredths).
  for (int i = 0; i < CHANNEL_SLOTS; ++i) channel_defaults(slot[i], i, d.os.device_typ);
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    if (c.id)
      std::snprintf(slot[i].unit, sizeof slot[i].unit, "%s@%d", c.einheit, int(c.id));
    else
      std::snprintf(slot[i].unit, sizeof slot[i].unit, "%s", c.einheit);
  }
  for (int i = 0; i < CHANNEL_SLOTS; ++i) slot[i].fast = slot_fast_kind(slot[i]);
}

// Date and time of t2 seconds (time98) as mode 0; the date part is kept per day.
size_t Decoder::format_time(uint32_t t, char* buf) {
  uint32_t day = t / 86400u;
  if (day != day_cache_) {
    char tmp[24];
    time98_format(day * 86400u, tmp, 0);
    std::memcpy(day_text_, tmp, 11);  // "DD.MM.YYYY "
    day_cache_ = day;
  }
  std::memcpy(buf, day_text_, 11);
  uint32_t s = t % 86400u;
  uint32_t h = s / 3600u, m = (s / 60u) % 60u, sec = s % 60u;
  buf[11] = char('0' + h / 10);
  buf[12] = char('0' + h % 10);
  buf[13] = ':';
  buf[14] = char('0' + m / 10);
  buf[15] = char('0' + m % 10);
  buf[16] = ':';
  buf[17] = char('0' + sec / 10);
  buf[18] = char('0' + sec % 10);
  return 19;
}

void Decoder::load_par_set(int which) {
  int64_t wanted = ps.par_id;
  int r = par_file_load(ps, nullptr, nullptr, true, this);
  // The file is named after the set; what it holds does not change which set the stream uses.
  ps.par_id = wanted;
  par_looked_up_ = true;
  par_loaded_ = r == 0;
  if (r == 0) {
    std::string line = "<PARAMETER_SET: " + ps.par_path + ">";
    if (sink_)
      sink_->header(line.data(), line.size());
    else
      csv_line(line.c_str());
  } else {
    conv_message(MSG_ERROR_LOG, "PARAMETER SET NOT FOUND(%d): %s (Line %d)", which,
                 ps.par_path.c_str(), int(line_count));
    // The request for the set is for the shell's next contact with the logger; an export
    // writes its table and nothing else.
    if (!sink_) par_request_write(ps, this);
  }
}

void Decoder::header_line() {
  if (sink_) {
    if (!quiet && !muted_) sink_->columns(*this, cols_, ncols_);
    return;
  }
  std::string h = "NO";
  h += sep;
  h += "TIME";
  for (int c = 0; c < ncols_; ++c) {
    const ValueSlot& v = slot[cols_[c]];
    h += sep;
    h += v.name;
    h += '(';
    h += v.unit;
    h += ')';
  }
  csv_line(h.c_str());
}

void Decoder::live_line(int s) {
  char buf[200];
  int k = std::snprintf(buf, 40, "%u%c%s ", line_count, sep, slot[s].name);
  k += int(format_value(s, buf + k));
  if (!(slot[s].flags >> 16))
    k += std::snprintf(buf + k, sizeof buf - size_t(k), " %s", slot[s].unit);
  buf[k] = 0;
  csv_line(buf);
}

void Decoder::close_reading() {
  if (pending_ == 0) return;
  ValueSlot* sl = slot;
  // Parameter-set tracking
  par_looked_up_ = false;
  if (sl[SLOT_HK_COOKIE].kind != VK_NONE && int64_t(sl[SLOT_HK_COOKIE].raw) != ps.par_id) {
    if (ps.par_id != -1) table_defaults();
    ps.par_id = sl[SLOT_HK_COOKIE].raw;
    if (ps.expected_sno == own_sno_) own_par_id_ = ps.par_id;
    par_needed_ = false;
    if (pass_ == 2) load_par_set(1);
  } else if (par_needed_) {
    par_needed_ = false;
    if (pass_ == 2) load_par_set(2);
  }
  if (pass_ == 2)
    write_reading();
  else {
    if (sl[SLOT_HK_BATUSED].kind != VK_NONE) hk_columns |= 1u << HK_COL_BATUSED_CALC;
    if (sl[SLOT_HK_BAT].kind != VK_NONE) hk_columns |= 1u << HK_COL_BATUSED_MEAS;
    if (sl[SLOT_HK_CODE].kind != VK_NONE) hk_columns |= 1u << HK_COL_INFO;
    sl[SLOT_HK_COOKIE].kind = sl[SLOT_HK_PERIOD].kind = sl[SLOT_HK_RTC].kind =
        sl[SLOT_HK_CODE].kind = sl[SLOT_HK_BATUSED].kind = VK_NONE;
    // The values are marked as columns and cleared in one go.
    bool any = false;
    for (int i = 0; i < pending_; ++i) {
      ValueSlot& v = sl[pending_slots_[i]];
      if (v.kind != VK_NONE) {
        if (!muted_) v.seen = true;
        v.kind = VK_NONE;
        any = true;
      }
    }
    pending_ = 0;
    if (any) ++line_count;
    return;
  }
  clear_values();
}

void Decoder::write_reading() {
  ValueSlot* sl = slot;
  char buf[96];
  bool simple = flags & DEC_SIMPLE_CSV;
  // The CSV tells the readout's clock and period in lines; a sink takes them as its header.
  auto header = [&](const std::string& line) {
    if (sink_)
      sink_->header(line.data(), line.size());
    else
      csv_line(line.c_str());
  };
  if (sl[SLOT_HK_PERIOD].kind != VK_NONE) {
    if (sl[SLOT_HK_PERIOD].raw != cur_period_) {
      size_t n = format_value(SLOT_HK_PERIOD, buf);
      header("<PERIOD: " + std::string(buf, n) + " sec>");
    }
    cur_period_ = sl[SLOT_HK_PERIOD].raw;
  }
  if (sl[SLOT_HK_RTC].kind != VK_NONE) {
    if (sl[SLOT_HK_RTC].raw != cur_time_ && !simple) {
      size_t n = format_value(SLOT_HK_RTC, buf);
      header("<TIME: " + std::string(buf, n) + ">");
    }
    cur_time_ = sl[SLOT_HK_RTC].raw;
  }
  // The other housekeeping: lines of the CSV, values of the sink's reading.
  if (sl[SLOT_HK_CODE].kind != VK_NONE) {
    size_t n = format_value(SLOT_HK_CODE, buf);
    if (sink_)
      hk_value[HK_COL_INFO].assign(buf, n);
    else
      csv_line(("<HK-INFO: " + std::string(buf, n) + ">").c_str());
  }
  if (sl[SLOT_HK_BATUSED].kind != VK_NONE && !(simple && batused_calc_done_)) {
    size_t n = format_value(SLOT_HK_BATUSED, buf);
    if (sink_)
      hk_value[HK_COL_BATUSED_CALC].assign(buf, n);
    else
      csv_line(("<HK-BATUSED: " + std::string(buf, n) + " % (CALC)>").c_str());
    batused_calc_done_ = true;
  }
  if (sl[SLOT_HK_BAT].kind != VK_NONE && !(simple && batused_meas_done_)) {
    double used = 0;
    if (battery_used_measured(ps.d_node, sl[SLOT_HK_BAT].number() * 0.001, &used)) {
      char num[64];
      num[fmt_fixed(used, 1, num)] = 0;  // as "%.1f", in any locale
      if (sink_) {
        hk_value[HK_COL_BATUSED_MEAS] = num;
      } else {
        std::snprintf(buf, sizeof buf, "<HK-BATUSED: %s %% (MEAS)>", num);
        csv_line(buf);
      }
      batused_meas_done_ = true;
    }
  }
  sl[SLOT_HK_COOKIE].kind = sl[SLOT_HK_PERIOD].kind = sl[SLOT_HK_RTC].kind = sl[SLOT_HK_CODE].kind =
      sl[SLOT_HK_BATUSED].kind = VK_NONE;
  // The last column of this reading
  int last = -1;
  for (int c = ncols_ - 1; c >= 0; --c)
    if (sl[cols_[c]].kind != VK_NONE) {
      last = c;
      break;
    }
  bool any = false;
  for (int i = 0; i < pending_ && !any; ++i) any = sl[pending_slots_[i]].kind != VK_NONE;
  if (par_looked_up_ || (line_count == 0 && any)) header_line();
  par_looked_up_ = false;
  if (!any || quiet) {
    // Housekeeping without a reading of its own does not go onto a later one.
    for (std::string& v : hk_value) v.clear();
    return;
  }
  if (muted_) {
    // Before the file: only the time runs on, so the file's first readings get theirs.
    if (cur_time_) cur_time_ = cur_period_ ? cur_time_ + cur_period_ : 0;
    for (std::string& v : hk_value) v.clear();
    return;
  }
  ++line_count;
  if (sink_) {
    uint32_t t = cur_time_ * 2u;
    if (cur_time_) cur_time_ = cur_period_ ? cur_time_ + cur_period_ : 0;
    sink_->reading(*this, t, cols_, last + 1);
    for (std::string& v : hk_value) v.clear();
    return;
  }
  // Each field takes at most 64 bytes (format_value).
  char* line = csv_.reserve(40 + size_t(ncols_) * 65);
  size_t k = fmt_int(line_count, line);
  line[k++] = sep;
  if (cur_time_) {
    k += format_time(cur_time_ * 2u, line + k);
    // Without a clock reading the time stays unknown rather than counting from 1998.
    cur_time_ = cur_period_ ? cur_time_ + cur_period_ : 0;
  } else {
    line[k++] = '*';
  }
  for (int c = 0; c <= last; ++c) {
    line[k++] = sep;
    int s = cols_[c];
    if (sl[s].kind != VK_NONE) k += format_value(s, line + k);
  }
  line[k++] = '\n';
  csv_.commit(k);
}

}  // namespace qlx
