/*
 * Plays a logger on the simulated air. The constructor writes a parameter image into flash_ and a
 * past recording into memory_; after that the air drives everything through on_radio, which
 * filters frames and passes them to handle, and on_tick, which records readings and sends beacons.
 * Both sides share the flash, the memory and the clock kept in rtc_base_ and rtc_set_ms_. Written
 * parameters reach flash_ at once, but the period, memory mode and housekeeping settings count
 * only after take_image, on release or reset. Sending is scheduled with a pointer to the logger
 * and a reference to the air, so both must still exist when the callback runs.
 */
#include "sim/logger/sim_logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "common/core/binfield.h"
#include "common/core/clock_zone.h"
#include "common/core/time98.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_tokens.h"
#include "sim/logger/bus_scan.h"
#include "sim/logger/logger_firmware.h"
#include "sim/stream/recording_writer.h"

namespace qlx::sim {
namespace {

namespace rt = qlx::readout;

// Device commands as the firmware knows them.
enum : uint8_t {
  C_IDENTIFY = 0x7A,
  C_IDENTIFY_R = 0x76,
  C_RELEASE = 0x7D,
  C_ACK = 0xFF,
  C_ECHO = 0x7F,
  C_ECHO_R = 0x7E,
  C_READ_FLASH = 0x78,
  C_READ_FLASH_R = 0x77,
  C_READ_MEM = 0x74,
  C_READ_MEM_R = 0x73,
  C_MEASURE = 0x70,
  C_MEASURE_R = 0x6F,
  C_FETCH = 0x6E,
  C_FETCH_R = 0x6D,
  C_CLOCK = 0x75,
  C_ARM = 0x5A,
  C_WRITE_FLASH = 0x79,
  C_WRITE_PARAM = 0xF9,
  C_TEXT = 0x71,
  C_CLEAR = 0x72,
  C_RESET = 0xFE,
  C_BOOT = 0xFB,
  C_BOOT_R = 0xFA,
  C_RADIO_OFF = 0x6B,
  C_WAKE = 0x6C,
  C_HELLO_STATUS = 0xF5,
  C_HELLO_TEXT = 0x00,
  C_HELLO = 0xF6,
};

// HELLO status byte as the shell reads it: bit 7 says the user firmware runs (a boot loader
// sends a small code with bit 7 clear); then bit 4 an alarm now, bit 3 an alarm since the
// last read-out, bit 2 memory full.
constexpr uint8_t STATUS_USER = 0x80;
constexpr uint8_t STATUS_ALARM_NOW = 0x10;
constexpr uint8_t STATUS_ALARM_SEEN = 0x08;
constexpr uint8_t STATUS_MEMORY_FULL = 0x04;
constexpr uint8_t STATUS_BOOT_LOADER = 0x02;

// 2048 + 128 + 9 = 2185; flash_write watches this byte to move the logger to another net.
constexpr int NET_ADDR = PARAM_ADDR + 128 + 9;  // user.rf_net
constexpr int COOKIE_ADDR = PARAM_ADDR + 128;

// The PC's local time in 2-second units since 1998, as the driver sets device clocks.
uint32_t local_2sec_now() {
  return logger_clock_now() / 2;
}

bool two_wire(int physkan) {
  return physkan >= 139 && physkan <= 151;
}

// Builds the parameter set that the constructor turns into the flash image. Channels beyond
// PAR_CHANNELS are dropped.
DNode make_node(const LoggerSettings& s, uint32_t cookie) {
  int n = int(std::min<size_t>(s.channels.size(), PAR_CHANNELS));
  DNode d = dnode_make(s.serial, uint32_t(s.device_type), n);
  d.os.gsm_typ = uint32_t(s.gsm_type);
  d.user.cookie = cookie;
  d.user.rf_net = s.net;
  d.user.periode_2sec = uint32_t(s.period_2sec);
  d.user.periode_alarm = uint32_t(s.period_alarm);
  d.user.hkd_reload_value = uint32_t(std::max(1, s.hkd_reload));
  d.user.hk_bits = uint32_t(s.hk_bits);
  d.user.memorymode = uint32_t(s.memory_mode);
  std::snprintf(d.user.loggername, sizeof d.user.loggername, "%s", s.name.c_str());
  d.gsm_etal.battery_total = s.battery_total;
  d.gsm_etal.tick_uas = SIM_TICK_UAS;
  d.gsm_etal.sec2_sleep = SIM_SLEEP_TICKS;
  d.gsm_etal.en3_zfp = SIM_BUS_TENTHS;
  d.gsm_etal.energy_meas = SIM_MEASURE_TICKS;
  d.gsm_etal.gsm_mode = uint32_t(s.gsm_mode);
  bool x16 = false, x8 = false;
  for (int i = 0; i < n; ++i) {
    const SimChannel& c = s.channels[size_t(i)];
    DNodeChannel& ch = d.channel[i];
    ch.physkan = uint32_t(c.physkan);
    std::snprintf(ch.einheit, sizeof ch.einheit, "%s", c.unit.c_str());
    ch.alarm_hi = c.alarm_hi;
    ch.alarm_low = c.alarm_low;
    ch.action = uint32_t(c.action);
    ch.src_index = uint32_t(c.src_index);
    ch.sno24 = c.sno24 & 0xFFFFFF;
    ch.id = c.id;
    x16 |= two_wire(c.physkan);
    x8 |= c.physkan == 155;
  }
  // Comes after the plain settings, so a text key overrides them, and before x_count and parsize,
  // which are computed here whatever the keys say.
  par_values_apply(d, s.par);
  // One channel of the kind is enough to reserve the bytes for all n: three channels, one of them
  // with physkan 139 to 151, take 3 * 16 = 48 bytes.
  int x = x16 ? 16 * n : x8 ? 8 * n : 0;
  x = std::min(x, PAR_X_MAX);
  d.x_count = uint32_t(x);
  std::memset(d.x, 0xFF, size_t(x));
  d.os.parsize = uint32_t(PAR_IMAGE_MIN + PAR_CHANNEL_SIZE * n + x);
  // A larger image may be asked for, up to PAR_IMAGE_MAX; a smaller one is ignored because the
  // channels would not fit.
  if (s.parsize > int(d.os.parsize) && s.parsize <= PAR_IMAGE_MAX)
    d.os.parsize = uint32_t(s.parsize);
  return d;
}

}  // namespace

// Order matters here: the image and cookie come first, then the clock, then the history, which
// needs clock_2sec to end at the present.
SimLogger::SimLogger(const LoggerSettings& spec, uint64_t now_ms)
    : spec_(spec),
      serial_(spec.serial & 0xFFFFFF),
      net_(spec.net),
      flash_(FLASH_SIZE, 0xFF),
      memory_(std::max<uint32_t>(spec.memory_size, 1024)),
      boot_mode_(spec.boot_mode),
      radio_off_(spec.radio_off) {
  uint32_t now2 = local_2sec_now();
  // In seconds: 30 days back, and up to a day more by serial, so loggers made together differ.
  // Serial 100000 moves it by 100000 - 86400 = 13600 s.
  uint32_t cookie = uint32_t((now2 * 2ull) - 30ull * 86400 - spec.serial % 86400);
  std::vector<uint8_t> img = par_image_make(make_node(spec, cookie));
  std::copy(img.begin(), img.end(), flash_.begin() + PARAM_ADDR);
  // A little firmware below the parameter block, so flash reads there return something.
  for (int i = 0; i < PARAM_ADDR; ++i) flash_[size_t(i)] = uint8_t((i * 37 + 11) & 0xFF);
  // Runs after the pattern loop, which would overwrite anything installed below PARAM_ADDR.
  firmware_install(flash_, spec.fw_version, spec.device_type);

  rtc_set_ms_ = start_ms_ = now_ms;
  // A lost clock starts at 4000 units, 8000 s after the start of 1998. The offset is in seconds
  // and the clock in 2-second units, so an offset of 5 s moves it by 2 units.
  rtc_base_ = spec.clock_lost ? 4000u : uint32_t(int64_t(now2) + spec.clock_offset_s / 2);

  // The memory: readings at the period since the last clear, the last one at the PC's time
  // now, so that the live readings go on from there. How many readings fill it depends on
  // the bytes their values take, so the start is moved until the end falls on now.
  const uint32_t period = uint32_t(std::max(1, spec.period_2sec));
  std::vector<uint8_t> probe;
  {
    RecordingWriter w(probe);
    std::vector<float> v(spec.channels.size(), 20.0f);
    for (int i = 0; i < 40; ++i) w.reading(v, uint32_t(spec.device_type));
  }
  // An estimate to start from: the average of 40 sample readings plus 30 bytes for each
  // housekeeping record, spread over its cycle. With 400 probe bytes and a reload of 10 that is 10
  // + 3 = 13 bytes, so a fill of 1300 gives 100 + 1 readings.
  double per_reading = double(probe.size()) / 40.0 + 30.0 / std::max(1, spec.hkd_reload);
  uint64_t readings = uint64_t(double(spec.fill) / std::max(1.0, per_reading)) + 1;
  const uint32_t rtc_now = clock_2sec(now_ms);
  uint64_t span = (readings - 1) * period;
  // 101 readings at period 30 span 3000 units. A clock that has not run that long starts at 1, as
  // the unsigned difference would wrap.
  uint32_t t0 = rtc_now > span ? uint32_t(rtc_now - span) : 1;
  // The bytes a reading takes depend on the times written, so a start moved to end on now
  // may fit a reading more or less. Each round keeps the count that fitted and starts that
  // many periods before now; a count can only shrink, so this ends, on now exactly.
  uint64_t limit = UINT64_MAX;
  // With a fill of 0 the loop is skipped and the memory stays empty.
  for (int pass = 0; pass < 64 && spec.fill > 0; ++pass) {
    memory_.clear();
    History h = record_history(t0, cookie, limit);
    if ((h.last <= rtc_now && rtc_now - h.last < period) || h.readings == 0) break;
    uint64_t back = (h.readings - 1) * period;
    uint32_t start = rtc_now > back ? uint32_t(rtc_now - back) : 1;
    // A clock too close to 1998 for the whole history: it starts at the clock's beginning.
    if (start == t0 && h.readings == limit) break;
    limit = h.readings;
    t0 = start;
  }
  // A count cut short leaves the memory below its fill; fillers after the clear make it up,
  // so the bytes lost to a wrap stay what the spec says.
  if (limit != UINT64_MAX && memory_.fill() < spec.fill) {
    // Counts two bytes for a filler token and rounds up: 7 missing bytes take 4 tokens.
    const uint32_t fillers = (spec.fill - memory_.fill() + 1) / 2;
    memory_.clear();
    record_history(t0, cookie, limit, fillers);
  }
  memory_.set_read_pos(std::min(spec.read_pos, memory_.fill()));
  // Marks this parameter set as recorded, so take_image writes a new-parameter event only once the
  // cookie in flash differs.
  recorded_cookie_ = cookie;
  next_reading_ms_ = now_ms + period * 2000;
  // Spreads the first beacons of loggers that start together: serial 3 with a wake period of 10000
  // ms waits 23757 % 10000 = 3757 ms.
  next_beacon_ms_ = now_ms + (serial_ * 7919u) % uint32_t(std::max(1, spec.wake_period_ms));
}

// Appends to memory_ without clearing it, so the caller has to do that before a second run. Tokens
// collect in a chunk that is handed over at 64 KB and at the end.
SimLogger::History SimLogger::record_history(uint32_t t0, uint32_t cookie, uint64_t limit,
                                             uint32_t fillers) {
  const LoggerSettings& spec = spec_;
  const uint32_t period = uint32_t(std::max(1, spec.period_2sec));
  const bool overwrite = spec.memory_mode & 1;
  std::vector<uint8_t> chunk;
  RecordingWriter w(chunk);
  w.token(rt::TOK_MEMORY_CLEAR);
  for (uint32_t i = 0; i < fillers; ++i) w.token(rt::TOK_FILLER);
  uint32_t t = t0;
  int since_hk = 0, hk_no = 0;
  std::vector<float> vals(spec.channels.size());
  uint64_t written = 0;
  // Bytes still in the chunk count too, so the stop does not depend on when chunks are flushed.
  // The test comes before each reading, so the last one may pass the fill.
  while (memory_.fill() + chunk.size() < spec.fill && spec.fill > 0 && written < limit) {
    ++written;
    for (size_t i = 0; i < vals.size(); ++i) vals[i] = channel_value(i, uint64_t(t) * 2000);
    // The first cycle needs no filler, since the clear token already marks its start.
    if (since_hk == 0 && t != t0) w.token(rt::TOK_FILLER);
    w.reading(vals, uint32_t(spec.device_type));
    // The housekeeping record follows the values of its reading: written first, it would
    // join the reading before.
    if (since_hk == 0) {
      HkRecord hk = housekeeping(t, cookie);
      w.hk_record(hk);
      // Every eighth housekeeping record is followed by a small recording of a second logger: two
      // values and a housekeeping record under a different cookie. For hk_no 8 the first value is
      // 18.5 + 1 * 0.25 = 18.75.
      if (spec.remote_block && ++hk_no % 8 == 0) {
        std::vector<uint8_t> remote;
        RecordingWriter rw(remote);
        std::vector<float> rv = {18.5f + float(hk_no % 7) * 0.25f, 55.0f};
        rw.reading(rv, uint32_t(spec.device_type));
        HkRecord rhk = hk;
        rhk.cookie = cookie ^ 0x5A5A;
        rw.hk_record(rhk);
        w.remote_logger(0x100000 | (serial_ & 0xFFFF), 170, remote, true, t);
        w.own_logger_header();
      }
    }
    // With a reload of 4, readings 0, 4, 8 and so on carry a housekeeping record.
    since_hk = (since_hk + 1) % std::max(1, spec.hkd_reload);
    t += period;
    if (chunk.size() >= 65536) {
      memory_.append(chunk.data(), uint32_t(chunk.size()), overwrite);
      chunk.clear();
      if (memory_.full(overwrite)) break;
    }
  }
  memory_.append(chunk.data(), uint32_t(chunk.size()), overwrite);
  // Hands the position in the cycle to record_reading, so live readings continue it without a
  // break.
  readings_since_hk_ = since_hk;
  // t is already one period past the last reading. With no reading written the time has no
  // meaning, which is why the constructor also looks at the count.
  return {t - period, written};
}

// A dongle without an entry in the signal list, or with a negative index, gets 0.
int SimLogger::signal_to(int dongle) const {
  if (dongle < 0 || dongle >= int(spec_.signal.size())) return 0;
  return std::clamp(spec_.signal[size_t(dongle)], 0, 255);
}

// The length comes from the image's own bytes 12 and 13. It is clamped because a flash write can
// put any value there.
std::vector<uint8_t> SimLogger::image() const {
  int len = get_u16_be(flash_.data() + PARAM_ADDR + 12);
  len = std::clamp(len, PAR_IMAGE_MIN, PAR_IMAGE_MAX);
  return std::vector<uint8_t>(flash_.begin() + PARAM_ADDR, flash_.begin() + PARAM_ADDR + len);
}

uint32_t SimLogger::cookie() const {
  return get_u32_be(flash_.data() + COOKIE_ADDR);
}

// Adds the time since the last setting, stretched by the drift, to the value set then. At 50 ppm,
// 100000 s count as 50002 units instead of 50000. A time before the setting counts as no time
// passed.
uint32_t SimLogger::clock_2sec(uint64_t now_ms) const {
  double elapsed = double(now_ms - std::min(now_ms, rtc_set_ms_));
  int64_t jumped_2sec = 0;
  for (const auto& j : spec_.clock_jumps) {
    uint64_t at = start_ms_ + uint64_t(std::max(0.0, j.after_s) * 1000.0);
    // A jump from before the last clock setting is left out, because the setting already replaced
    // its effect.
    if (at > rtc_set_ms_ && at <= now_ms) jumped_2sec += j.by_s / 2;
  }
  return uint32_t(int64_t(rtc_base_) + jumped_2sec +
                  int64_t(elapsed * (1.0 + spec_.clock_drift_ppm * 1e-6) / 2000.0));
}

// Depends only on the channel and the device time, so a recording, a measurement and a live
// message for the same time agree. The channel number shifts the phase, and the wobble stays
// within 5 % of the swing.
float SimLogger::channel_value(size_t i, uint64_t now) const {
  if (i >= spec_.channels.size()) return 0;
  const SimChannel& c = spec_.channels[i];
  double day = double(now % 86400000ull) / 86400000.0;
  double wobble = std::sin(double(now / 1000 + i * 131) * 0.37) * 0.05 * c.swing;
  return float(c.base + c.swing * std::sin(6.283185307 * day + double(i)) + wobble);
}

std::vector<uint8_t> SimLogger::identify_record(uint64_t now) const {
  std::vector<uint8_t> f;
  int version = firmware_version(flash_, spec_.fw_version);
  // Type in the high byte, version in the low one: type 171 with version 3 gives 171 * 256 + 3 =
  // 43779.
  int typ_sw = ((spec_.device_type & 0xFF) << 8) | (version & 0xFF);
  RecordingWriter::frame_i16(f, rt::SLOT_HK_TYP_SW, typ_sw);
  RecordingWriter::frame_i32(f, rt::SLOT_HK_RTC, clock_2sec(now));
  RecordingWriter::frame_i32(f, rt::SLOT_HK_COOKIE, cookie());
  // In 2-second units, rounded down: a beacon due in 9 s is sent as 4, an overdue one as 0.
  uint64_t wake_in = next_beacon_ms_ > now ? (next_beacon_ms_ - now) / 2000 : 0;
  RecordingWriter::frame_i16(f, rt::SLOT_HK_WAKE, int32_t(wake_in));
  RecordingWriter::frame_i32(f, rt::SLOT_HK_MAX_MEM, memory_.size());
  RecordingWriter::frame_i32(f, rt::SLOT_HK_READ_MEM, memory_.read_pos());
  RecordingWriter::frame_i32(f, rt::SLOT_HK_SAPOS_MEM, memory_.fill());
  RecordingWriter::frame_i32(f, rt::SLOT_HK_ENERGY_TICKS, spec_.energy_ticks);
  RecordingWriter::frame_i16(f, rt::SLOT_HK_TEMP, spec_.temp_centi);
  RecordingWriter::frame_i16(f, rt::SLOT_HK_BAT, spec_.battery_mv);
  if (spec_.info_code >= 0) RecordingWriter::frame_i16(f, rt::SLOT_HK_CODE, spec_.info_code);
  if (spec_.arm_version) RecordingWriter::frame_i32(f, rt::SLOT_HKI32_7, spec_.arm_version);
  return f;
}

// Takes at most 48 channels. Types from DEVICE_TYP_I16 on send hundredths, so 21.37 goes out as
// 2137; the others send floats. A result over 252 bytes is cut to 250, a multiple of five.
std::vector<uint8_t> SimLogger::measurement(uint64_t now) const {
  std::vector<uint8_t> f;
  bool i16 = spec_.device_type >= int(rt::DEVICE_TYP_I16);
  for (size_t i = 0; i < spec_.channels.size() && i < 48; ++i) {
    float v = channel_value(i, uint64_t(clock_2sec(now)) * 2000);
    if (i16)
      RecordingWriter::frame_i16(f, int(i), int32_t(std::lround(v * 100)));
    else
      RecordingWriter::frame_f32(f, int(i), v);
  }
  RecordingWriter::frame_i16(f, rt::SLOT_HK_TEMP, spec_.temp_centi);
  RecordingWriter::frame_i16(f, rt::SLOT_HK_BAT, spec_.battery_mv);
  // The reply's size field covers itself: at most 254 in all.
  if (f.size() > 252) f.resize(252 - (252 % 5));
  return f;
}

// The low three bits of hk_bits flag battery, temperature and energy: 5 flags battery and energy
// but not temperature.
HkRecord SimLogger::housekeeping(uint32_t rtc_2sec, uint32_t cookie) const {
  HkRecord hk;
  hk.cookie = cookie;
  hk.rtc_2sec = rtc_2sec;
  hk.period_2sec = uint32_t(std::max(1, spec_.period_2sec));
  hk.with_bat = spec_.hk_bits & 1;
  hk.bat_mv = uint16_t(spec_.battery_mv);
  hk.with_temp = spec_.hk_bits & 2;
  hk.temp_centi = int16_t(spec_.temp_centi);
  hk.with_energy = spec_.hk_bits & 4;
  hk.energy_ticks = spec_.energy_ticks;
  return hk;
}

void SimLogger::append(const std::vector<uint8_t>& bytes) {
  memory_.append(bytes.data(), uint32_t(bytes.size()), spec_.memory_mode & 1);
}

// Writes an event token with a housekeeping record right after it, which gives the event its time
// and cookie.
void SimLogger::recording_event(int token, uint64_t now) {
  std::vector<uint8_t> b;
  RecordingWriter w(b);
  w.token(token);
  HkRecord hk;
  hk.cookie = cookie();
  hk.rtc_2sec = clock_2sec(now);
  hk.period_2sec = uint32_t(std::max(1, spec_.period_2sec));
  w.hk_record(hk);
  append(b);
  recorded_cookie_ = hk.cookie;
  // The event's record counts as the start of a cycle, so with a reload of 4 three readings pass
  // before the next one with housekeeping.
  readings_since_hk_ = 1;
}

void SimLogger::record_reading(uint64_t now) {
  // The clear token is held back until the first reading, so the memory stays empty between the
  // clear and that reading.
  if (fresh_) {
    fresh_ = false;
    recording_event(readout::TOK_MEMORY_CLEAR, now);
    // Undoes the 1 that recording_event leaves, so the first reading after a clear carries full
    // housekeeping.
    readings_since_hk_ = 0;
  }
  std::vector<uint8_t> b;
  RecordingWriter w(b);
  uint32_t t = clock_2sec(now);
  std::vector<float> vals(spec_.channels.size());
  for (size_t i = 0; i < vals.size(); ++i) vals[i] = channel_value(i, uint64_t(t) * 2000);
  // Like the firmware, a filler token starts each housekeeping cycle: a read-out that begins
  // inside the stream (incremental, or a wrapped memory) picks up there.
  if (readings_since_hk_ == 0) w.token(rt::TOK_FILLER);
  w.reading(vals, uint32_t(spec_.device_type));
  if (readings_since_hk_ == 0) w.hk_record(housekeeping(t, cookie()));
  append(b);
  readings_since_hk_ = (readings_since_hk_ + 1) % std::max(1, spec_.hkd_reload);
}

// Settings the firmware takes from its image after a write.
void SimLogger::take_image() {
  if (!image_dirty_) return;
  image_dirty_ = false;
  const uint8_t* img = flash_.data() + PARAM_ADDR;
  // A period of 0 keeps the old one; the reload is raised to at least 1 because it serves as a
  // divisor.
  int period = get_u16_be(img + 138);
  if (period > 0) spec_.period_2sec = period;
  spec_.memory_mode = img[146];
  spec_.hkd_reload = std::max(1, int(img[149]));
  spec_.hk_bits = img[151];
  if (cookie() != recorded_cookie_) recording_event(readout::TOK_NEW_PAR, rtc_set_ms_);
}

void SimLogger::send_own(Air& air, uint32_t dest, uint8_t command, std::vector<uint8_t> data,
                         uint64_t delay_ms) {
  AirFrame r;
  r.net = net_;
  r.dest = dest;
  r.seq = 0;
  r.src = serial_;
  r.command = command;
  r.data = std::move(data);
  std::vector<uint8_t> raw = air_frame_build(r);
  // The frame is built now but the radio is checked when it is due, so a radio switched off in
  // between drops it.
  air.schedule(delay_ms, [this, &air, raw]() mutable {
    if (!radio_off_) air.transmit(*this, std::move(raw));
  });
}

void SimLogger::reply(Air& air, const AirFrame& req, uint8_t command, std::vector<uint8_t> data,
                      uint64_t delay_ms) {
  AirFrame r;
  // Answers go out on the net they were asked on: the boot loader is asked on net 0xFF.
  r.net = req.net;
  r.dest = req.src;
  r.seq = req.seq;
  r.src = serial_;
  r.command = command;
  r.data = std::move(data);
  std::vector<uint8_t> raw = air_frame_build(r);
  counters_.replies++;
  delay_ms += uint64_t(std::max(0, spec_.reply_delay_ms));
  // Unlike send_own this does not check radio_off_, so the ack to C_RADIO_OFF goes out even if
  // reply_delay_ms puts it after the switch-off.
  air.schedule(delay_ms, [this, &air, raw]() mutable { air.transmit(*this, std::move(raw)); });
}

void SimLogger::on_radio(Air& air, int dongle, const std::vector<uint8_t>& raw, bool wake) {
  (void)dongle;
  AirFrame f;
  if (!air_frame_parse(raw, f)) return;
  // A wake call to serial 0 reaches every sleeping radio of its net (net 0: of all nets).
  bool to_all = wake && f.command == C_WAKE && f.dest == 0 && (f.net == 0 || f.net == net_);
  // Otherwise the serial must match, and the net must be the logger's own or 0xFF. Frames dropped
  // here or by the silent setting are not counted and do not wake the radio.
  if (!to_all && (f.dest != serial_ || (f.net != net_ && f.net != 0xFF))) return;
  if (spec_.silent) return;
  uint64_t now = air.now();
  // A sleeping radio hears nothing but a wake call, which is then handled like any other request.
  if (radio_off_) {
    if (!(wake && f.command == C_WAKE)) return;
    radio_off_ = false;
  }
  // Beacons go to this address from now on.
  last_dongle_ = f.src;
  counters_.requests++;
  counters_.seq_min = std::min(counters_.seq_min, f.seq);
  counters_.seq_max = std::max(counters_.seq_max, f.seq);
  handle(air, dongle, f, now);
}

void SimLogger::handle(Air& air, int dongle, const AirFrame& f, uint64_t now) {
  (void)dongle;
  const std::vector<uint8_t>& d = f.data;
  // The boot loader answers only what it needs to load an image.
  if (boot_mode_) {
    switch (f.command) {
      case C_IDENTIFY:
      case C_RELEASE:
      case C_ECHO:
      case C_READ_FLASH:
      case C_WRITE_FLASH:
      case C_WRITE_PARAM:
      case C_ARM:
      case C_RESET:
      case C_BOOT:
      case C_WAKE:
        break;
      default:
        return;
    }
  }
  switch (f.command) {
    case C_IDENTIFY:
      reply(air, f, C_IDENTIFY_R, identify_record(now));
      break;
    case C_RELEASE:
      // Parameter writes may come in many blocks; release applies them together, once the image is
      // complete.
      take_image();
      reply(air, f, C_ACK, {});
      break;
    case C_ECHO:
      reply(air, f, C_ECHO_R, d);
      break;
    case C_READ_FLASH: {
      // The request is a two-byte address and a count, and the reply repeats the address before
      // the data. Past the end it reads 0xFF: 3 bytes from 32767 give one flash byte and two of
      // 0xFF.
      if (d.size() < 3) return;
      int addr = get_u16_be(d.data());
      int n = d[2];
      std::vector<uint8_t> out = {d[0], d[1]};
      for (int i = 0; i < n; ++i)
        out.push_back(addr + i < FLASH_SIZE ? flash_[size_t(addr + i)] : 0xFF);
      reply(air, f, C_READ_FLASH_R, std::move(out));
      break;
    }
    case C_READ_MEM: {
      if (d.size() < 5) return;
      uint32_t addr = get_u32_be(d.data());
      uint32_t n = d[4];
      // Counted before the loss check, so an entry of 3 in lose_reads leaves the third read
      // unanswered. A lost read does not move the read position, and the repeat counts as a new
      // read.
      counters_.memory_reads++;
      const std::vector<uint32_t>& lose = spec_.lose_reads;
      if (std::find(lose.begin(), lose.end(), counters_.memory_reads) != lose.end()) return;
      // The read position moves only when the block covers it. At position 1000, reading 120 bytes
      // from 960 moves it to 1080, while reading from 1200 or rereading older data leaves it.
      uint32_t from = std::max(memory_.read_pos(), memory_.oldest());
      if (addr <= from && addr + n > from) memory_.set_read_pos(std::min(addr + n, memory_.fill()));
      reply(air, f, C_READ_MEM_R, memory_.read(addr, n));
      break;
    }
    case C_MEASURE: {
      measuring_ = true;
      // Each unit of measure_seconds takes 500 ms: 4 gives 2000 ms, and the reply carries 4 - 1 =
      // 3 and the flash address of the result.
      measure_ready_ms_ = now + uint64_t(spec_.measure_seconds) * 500;
      std::vector<uint8_t> out(4);
      put_u16_be(out.data(), uint16_t(std::max(1, spec_.measure_seconds) - 1));
      put_u16_be(out.data() + 2, MEASURE_BUFFER);
      reply(air, f, C_MEASURE_R, std::move(out));
      break;
    }
    case C_FETCH: {
      // A fetch that comes too early is not refused: the reply is held back until the result is
      // due and carries the values of that time. Without a measurement it takes the values of now.
      uint64_t ready = measuring_ ? measure_ready_ms_ : now;
      measuring_ = false;
      std::vector<uint8_t> m = measurement(ready);
      // The size includes its own two bytes, so 40 bytes of values give 42.
      uint16_t size = uint16_t(m.size() + 2);
      put_u16_be(flash_.data() + MEASURE_BUFFER, size);
      std::copy(m.begin(), m.end(), flash_.begin() + MEASURE_BUFFER + 2);
      std::vector<uint8_t> out(2);
      put_u16_be(out.data(), size);
      // Small results travel in the reply; larger ones (or selection 2) are left in flash.
      bool sel_flash = !d.empty() && d[0] == 2;
      if (m.size() <= 120 && !sel_flash) out.insert(out.end(), m.begin(), m.end());
      reply(air, f, C_FETCH_R, std::move(out), ready > now ? ready - now : 2);
      break;
    }
    case C_CLOCK:
      if (d.size() < 4) return;
      // Setting the base and its time together restarts the drift and drops earlier jumps.
      rtc_base_ = get_u32_be(d.data());
      rtc_set_ms_ = now;
      counters_.clock_sets++;
      reply(air, f, C_ACK, {});
      break;
    case C_ARM:
      counters_.arm_chunks++;
      arm_.chunk(d);
      reply(air, f, C_ACK, {});
      break;
    case C_WRITE_FLASH:
    case C_WRITE_PARAM:
      flash_write(air, f, f.command == C_WRITE_PARAM);
      break;
    case C_TEXT: {
      counters_.texts++;
      std::string text(d.begin(), std::find(d.begin(), d.end(), uint8_t(0)));
      reply(air, f, C_ACK, {});
      // When the ARM loader takes the command, no text lines follow the ack.
      if (text == "cZ" && arm_.start(spec_.arm_version)) break;
      std::vector<std::string> lines = text_command_reply(spec_, text);
      // Lines go out at 60, 100, 140 ms and so on, after the ack and apart from each other, each
      // cut to 120 bytes with its closing zero.
      uint64_t at = 60;
      for (const std::string& l : lines) {
        std::vector<uint8_t> b(l.begin(), l.end());
        b.push_back(0);
        if (b.size() > 120) b.resize(120), b.back() = 0;
        send_own(air, f.src, C_HELLO_TEXT, std::move(b), at);
        at += 40;
      }
      break;
    }
    case C_CLEAR:
      // A negative setting means the command is ignored: no ack and no clearing.
      if (spec_.clear_ack_after_ms < 0) return;
      // The memory is cleared together with the ack, not on receipt, so reads in between still see
      // the old data. The request is copied because the callback outlives this call.
      air.schedule(uint64_t(spec_.clear_ack_after_ms), [this, &air, f] {
        memory_.clear();
        fresh_ = true;
        counters_.clears++;
        reply(air, f, C_ACK, {});
      });
      break;
    case C_RESET: {
      reply(air, f, C_ACK, {});
      counters_.resets++;
      boot_mode_ = false;
      measuring_ = false;
      // Before the event below, so that its record carries the period of the new image. An empty
      // memory gets no reset event.
      take_image();
      if (memory_.fill() > 0) recording_event(readout::TOK_FIRMWARE_RESET, now);
      break;
    }
    case C_BOOT:
      // Lasts until C_RESET; meanwhile no readings are recorded.
      boot_mode_ = true;
      reply(air, f, C_BOOT_R, {0});
      break;
    case C_RADIO_OFF:
      reply(air, f, C_ACK, {});
      // Delayed so that the ack, due after 2 ms by default, normally leaves first.
      air.schedule(20, [this] { radio_off_ = true; });
      break;
    case C_WAKE:
      send_own(air, f.src, C_HELLO, {hello_status()}, 5);
      break;
    default:
      break;
  }
}

// Writes that are too short, start below the parameter block or run past the flash get no reply
// and change nothing.
void SimLogger::flash_write(Air& air, const AirFrame& f, bool param) {
  const std::vector<uint8_t>& d = f.data;
  if (d.size() < 3) return;
  int addr = get_u16_be(d.data());
  int n = int(d.size()) - 2;
  if (addr < PARAM_ADDR || addr + n > FLASH_SIZE) return;
  // The first refuse_param_writes writes to the image go unanswered, which lets a test see how the
  // driver retries.
  if (addr < PARAM_ADDR + PAR_IMAGE_MAX && spec_.refuse_param_writes > 0) {
    --spec_.refuse_param_writes;
    return;
  }
  counters_.flash_writes++;
  // With 128-byte blocks, 40 bytes at image offset 100 reach offsets 100 to 139 and so set bits 0
  // and 1.
  for (int b = (addr - PARAM_ADDR) / PAR_BLOCK; b <= (addr + n - 1 - PARAM_ADDR) / PAR_BLOCK; ++b)
    if (b < 32) counters_.param_blocks |= 1u << b;
  // Saved before the copy, in case the new serial turns out to be blank.
  uint32_t old_serial = get_u32_be(flash_.data() + PARAM_ADDR) & 0xFFFFFF;
  for (int i = 0; i < n; ++i) {
    int a = addr + i;
    // Only the boot loader's parameter write may give the logger a new identity.
    if (!param && a >= PARAM_ADDR && a < PARAM_ADDR + 4) continue;
    flash_[size_t(a)] = d[size_t(2 + i)];
  }
  if (addr < PARAM_ADDR + PAR_IMAGE_MAX) image_dirty_ = true;
  // The ack still goes out under the old address; the new one holds from then on.
  reply(air, f, C_ACK, {});
  // The net changes at once, without take_image. A value of 0xFF means no net given: the current
  // one is put back into flash.
  if (addr <= NET_ADDR && addr + n > NET_ADDR) {
    uint8_t net = flash_[NET_ADDR];
    if (net == 0xFF)
      flash_[NET_ADDR] = net_;
    else
      net_ = net;
  }
  // A serial of 0xFFFFFF counts as blank and the old one is restored. The image and serial_ have
  // to agree, since requests are matched against serial_.
  if (param && addr == PARAM_ADDR && n >= 4) {
    uint32_t s = get_u32_be(flash_.data() + PARAM_ADDR) & 0xFFFFFF;
    if (s == 0xFFFFFF)
      put_u32_be(flash_.data() + PARAM_ADDR, old_serial);
    else
      serial_ = s;
  }
}

// A logger with an alarm sends 0x80 + 0x10 + 0x08 = 0x98, and 0x9C when its memory is full too. In
// boot mode bit 7 stays clear.
uint8_t SimLogger::hello_status() const {
  if (boot_mode_) return STATUS_BOOT_LOADER;
  uint8_t status = STATUS_USER;
  if (spec_.alarm) status |= STATUS_ALARM_NOW | STATUS_ALARM_SEEN;
  if (memory_.full(spec_.memory_mode & 1)) status |= STATUS_MEMORY_FULL;
  return status;
}

void SimLogger::beacon(Air& air, uint64_t now) {
  // A limit of 0 means no limit.
  if (spec_.beacon_limit > 0 && beacon_no_ >= uint32_t(spec_.beacon_limit)) return;
  ++beacon_no_;
  counters_.beacons++;
  uint32_t dest = last_dongle_;
  if (spec_.text_every > 0 && beacon_no_ % uint32_t(spec_.text_every) == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: Bat %d.%03dV", spec_.name.substr(0, 20).c_str(),
                  spec_.battery_mv / 1000, spec_.battery_mv % 1000);
    std::vector<uint8_t> b(text, text + std::strlen(text) + 1);
    send_own(air, dest, C_HELLO_TEXT, std::move(b), 0);
    return;
  }
  // A plain HELLO still carries one byte: the driver takes shorter ones for damaged frames.
  if (!spec_.live_values && beacon_no_ % 5 == 4) {
    send_own(air, dest, C_HELLO, {hello_status()}, 0);
    return;
  }
  std::vector<uint8_t> data = {hello_status()};
  if (spec_.live_values && !boot_mode_) {
    // A new message each time, so the driver stores every one.
    message_id_ = uint8_t(message_id_ % 255 + 1);
    // Ids run from 1 to 255 and then start at 1 again; 0 means that no message was sent yet.
    data.push_back(message_id_);
    std::string msg;
    uint64_t device_ms = uint64_t(clock_2sec(now)) * 2000;
    // Stops adding channels once the text has 100 characters, which keeps the frame short; the
    // last entry may run past that.
    for (size_t i = 0; i < spec_.channels.size() && msg.size() < 100; ++i) {
      char one[48];
      std::snprintf(one, sizeof one, "%sCh.%zu %.2f %s", i ? "; " : "", i + 1,
                    double(channel_value(i, device_ms)), spec_.channels[i].unit.c_str());
      msg += one;
    }
    data.insert(data.end(), msg.begin(), msg.end());
  } else if (spec_.message_every > 0) {
    // With message_every 10, status beacons 1, 11 and 21 take a new id and those between repeat
    // the last, so the same message is sent several times.
    if (beacon_no_ % uint32_t(spec_.message_every) == 1 || message_id_ == 0)
      message_id_ = uint8_t(message_id_ % 255 + 1);
    data.push_back(message_id_);
    char msg[64];
    if (spec_.alarm)
      std::snprintf(msg, sizeof msg, "ALARM Ch.1 %.2f %s",
                    double(channel_value(0, uint64_t(clock_2sec(now)) * 2000)),
                    spec_.channels.empty() ? "" : spec_.channels[0].unit.c_str());
    else
      std::snprintf(msg, sizeof msg, "Message %u", unsigned(message_id_));
    data.insert(data.end(), msg, msg + std::strlen(msg));
  }
  send_own(air, dest, C_HELLO_STATUS, std::move(data), 0);
}

void SimLogger::on_tick(Air& air, uint64_t now) {
  if (spec_.record_live && !boot_mode_ && now >= next_reading_ms_) {
    record_reading(now);
    // Counted from the planned time, not from now, so a late tick does not shift the readings that
    // follow.
    next_reading_ms_ += uint64_t(std::max(1, spec_.period_2sec)) * 2000;
  }
  if (!radio_off_ && now >= next_beacon_ms_) {
    beacon(air, now);
    uint32_t period = uint32_t(std::max(200, spec_.wake_period_ms));
    // Varies the gap by 5 % either way so loggers do not keep colliding: a period of 10000 ms
    // gives 9500 to 10500 ms.
    next_beacon_ms_ = now + period - period / 20 + (air.rng()() % (period / 10 + 1));
  }
}

}  // namespace qlx::sim
