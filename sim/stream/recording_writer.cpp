/*
 * Encodes logger data as an escaped byte stream and builds whole synthetic recordings with that
 * encoder. Slot values pass through u16 and u32 down to symbol, which keeps data bytes from being
 * read as the start of a token. A writer holds nothing but a reference to the caller's vector, so
 * that vector must outlive it and the order of calls alone gives the recording its structure.
 * generate_recording drives one writer for the own logger and a short-lived second one for each
 * remote block.
 */
#include "sim/stream/recording_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace qlx::sim {

using namespace qlx::readout;

namespace {
uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
}  // namespace

void RecordingWriter::symbol(uint8_t b) {
  // With ESC at 254, the byte 254 goes out as 254, 0 and 255 as 254, 1.
  if (b >= ESC) {
    out_.push_back(ESC);
    out_.push_back(uint8_t(b - ESC));
  } else {
    out_.push_back(b);
  }
}

void RecordingWriter::token(int t) {
  out_.push_back(ESC);
  out_.push_back(token_escape(t));
}

// High byte first; each byte is escaped on its own, so the output may grow by two to four bytes.
void RecordingWriter::u16(uint16_t v) {
  symbol(uint8_t(v >> 8));
  symbol(uint8_t(v));
}

void RecordingWriter::u32(uint32_t v) {
  u16(uint16_t(v >> 16));
  u16(uint16_t(v));
}

void RecordingWriter::value_f32(int slot, float v) {
  value_f32_bits(slot, bits_of(v));
}

void RecordingWriter::value_f32_bits(int slot, uint32_t bits) {
  symbol(uint8_t(float_tag(slot)));
  u32(bits);
}

void RecordingWriter::value_i32(int slot, uint32_t raw) {
  symbol(uint8_t(i32_tag(slot)));
  u32(raw);
}

void RecordingWriter::value_i16(int slot, int32_t v) {
  symbol(uint8_t(i16_tag(slot)));
  // Shifts the signed range onto 0..65535: -32768 becomes 0 and 0 becomes 0x8000. Unsigned input
  // wraps modulo 65536, so 40000 is stored as 7232.
  u16(uint16_t(uint32_t(v + 32768)));
}

void RecordingWriter::hk_record(const HkRecord& hk) {
  value_i32(SLOT_HK_RTC, hk.rtc_2sec);
  value_i32(SLOT_HK_COOKIE, hk.cookie);
  // The slot is 16 bits wide, so only the low half of the period is kept; 30 is stored as 0x801E.
  value_i16(SLOT_HK_PERIOD, int32_t(hk.period_2sec & 0xFFFF));
  if (hk.with_energy) value_i32(SLOT_HK_ENERGY_TICKS, hk.energy_ticks);
  if (hk.with_temp) value_i16(SLOT_HK_TEMP, hk.temp_centi);
  if (hk.with_bat) value_i16(SLOT_HK_BAT, hk.bat_mv);
}

void RecordingWriter::channel_value(int slot, float v, uint32_t device_typ) {
  if (device_typ < DEVICE_TYP_I16) {
    value_f32(slot, v);
  } else {
    // Clamped before the cast so the result fits the slot: 21.5 becomes 2150, while 400.0 stops at
    // 32767.
    double h = std::clamp(std::round(double(v) * 100.0), -32768.0, 32767.0);
    value_i16(slot, int32_t(h));
  }
}

void RecordingWriter::reading(std::span<const float> values, uint32_t device_typ) {
  int n = int(std::min<size_t>(values.size(), 48));
  for (int i = 0; i < n; ++i) channel_value(i, values[size_t(i)], device_typ);
}

// The 16-bit branch subtracts the 32768 that value_i16 adds back, so code 251 is stored as 0xFDFB.
// The float branch passes its bits directly and gives 0xFD0000FB.
void RecordingWriter::error_value(int channel_slot, uint16_t code, uint32_t device_typ) {
  if (device_typ < DEVICE_TYP_I16)
    value_f32_bits(channel_slot, 0xFD000000u | code);
  else
    value_i16(channel_slot, int32_t(I16_ERROR_BASE | (code & 0xFF)) - 32768);
}

void RecordingWriter::message(std::string_view text) {
  size_t n = std::min<size_t>(text.size(), 255);
  token(TOK_TEXT_MESSAGE);
  // The length counts characters before escaping, so the bytes that follow in the output can be
  // more than n.
  symbol(uint8_t(n));
  for (size_t i = 0; i < n; ++i) symbol(uint8_t(text[i]));
}

void RecordingWriter::live_frame(std::span<const uint8_t> entries) {
  size_t n = std::min<size_t>(entries.size(), 255);
  token(TOK_LIVE_FRAME);
  symbol(uint8_t(n));
  for (size_t i = 0; i < n; ++i) symbol(entries[i]);
}

void RecordingWriter::own_logger_header() {
  token(TOK_LOGGER_HEADER);
  symbol(0);
}

void RecordingWriter::remote_logger(uint32_t sno, uint8_t signal,
                                    std::span<const uint8_t> remote_stream, bool with_adr,
                                    uint32_t adr) {
  token(TOK_LOGGER_HEADER);
  symbol(with_adr ? 8 : 4);
  // Signal in the top byte, serial number in the lower 24 bits: 0xC4 and 0x00ABCD give 0xC400ABCD.
  u32((uint32_t(signal) << 24) | (sno & 0xFFFFFF));
  if (with_adr) u32(adr);
  // Copied without symbol because the remote stream was escaped when it was written; a second pass
  // would corrupt it.
  out_.insert(out_.end(), remote_stream.begin(), remote_stream.end());
}

void RecordingWriter::raw(std::span<const uint8_t> bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// Frame entries stay unescaped here, since live_frame escapes them and counts their plain bytes.
void RecordingWriter::frame_f32(std::vector<uint8_t>& frame, int slot, float v) {
  uint32_t b = bits_of(v);
  frame.push_back(uint8_t(float_tag(slot)));
  for (int k = 3; k >= 0; --k) frame.push_back(uint8_t(b >> (8 * k)));
}

void RecordingWriter::frame_i32(std::vector<uint8_t>& frame, int slot, uint32_t raw) {
  frame.push_back(uint8_t(i32_tag(slot)));
  for (int k = 3; k >= 0; --k) frame.push_back(uint8_t(raw >> (8 * k)));
}

void RecordingWriter::frame_i16(std::vector<uint8_t>& frame, int slot, int32_t v) {
  uint16_t u = uint16_t(uint32_t(v + 32768));
  frame.push_back(uint8_t(i16_tag(slot)));
  frame.push_back(uint8_t(u >> 8));
  frame.push_back(uint8_t(u));
}

std::vector<uint8_t> generate_recording(const RecordingConfig& cfg) {
  std::vector<uint8_t> out;
  out.reserve(size_t(cfg.target_bytes + 4096));
  RecordingWriter w(out);
  std::mt19937 rng(cfg.seed);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  int n = std::clamp(cfg.channels, 0, 48);
  std::vector<float> level(static_cast<size_t>(n)), values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) level[size_t(i)] = 10.0f + 5.0f * float(i);

  if (cfg.readout_token) w.event(TOK_READOUT);
  uint32_t rtc = cfg.start_rtc_2sec;
  uint32_t energy = 1000;
  uint16_t bat = 3600;
  long reading_no = 0, hk_no = 0;
  int hk_every = std::max(1, cfg.hk_every);
  // The size is checked only between readings, so the last one is written whole and may run past
  // the target.
  while (out.size() < cfg.target_bytes) {
    bool hk_due = reading_no % hk_every == 0;
    if (hk_due) {
      ++hk_no;
      // Tokens close the reading before them, so blocks go between readings.
      if (cfg.message_every && hk_no % cfg.message_every == 0) w.message("Sensor bus restarted");
      if (cfg.live_frame_every && hk_no % cfg.live_frame_every == 0) {
        std::vector<uint8_t> f;
        RecordingWriter::frame_i16(f, SLOT_HK_BAT, bat);
        RecordingWriter::frame_i32(f, SLOT_HK_RTC, rtc);
        RecordingWriter::frame_f32(f, 0, level[0]);
        w.live_frame(f);
      }
      if (cfg.remote_every && hk_no % cfg.remote_every == 0) {
        std::vector<uint8_t> remote;
        RecordingWriter rw(remote);
        float rv[2] = {21.5f, 48.25f};
        rw.reading(rv, cfg.device_typ);
        HkRecord rhk;
        rhk.cookie = cfg.cookie + 1;
        rhk.rtc_2sec = rtc;
        rhk.period_2sec = cfg.period_2sec;
        rw.hk_record(rhk);
        w.remote_logger(cfg.remote_sno, 0xC4, remote);
        w.own_logger_header();
      }
    }
    for (int i = 0; i < n; ++i) {
      level[size_t(i)] += noise(rng) * 0.1f;
      values[size_t(i)] = level[size_t(i)] + noise(rng);
    }
    // With error_every at 5, readings 4, 9, 14 and so on, counted from 0, carry the error in their
    // last channel.
    bool err = cfg.error_every && reading_no % cfg.error_every == cfg.error_every - 1 && n > 0;
    if (err) {
      for (int i = 0; i + 1 < n; ++i) w.channel_value(i, values[size_t(i)], cfg.device_typ);
      w.error_value(n - 1, 251, cfg.device_typ);
    } else {
      w.reading(values, cfg.device_typ);
    }
    // The housekeeping record follows the channel values of the reading it dates.
    if (hk_due) {
      HkRecord hk;
      hk.cookie = cfg.cookie;
      hk.rtc_2sec = rtc;
      hk.period_2sec = cfg.period_2sec;
      hk.with_bat = cfg.with_bat;
      hk.bat_mv = bat;
      hk.with_temp = cfg.with_temp;
      // About 19.5 to 20.5 degrees. The random draw happens even without with_temp, so that switch
      // leaves the later channel values unchanged.
      hk.temp_centi = int16_t(2000 + int(noise(rng) * 100));
      hk.energy_ticks = energy;
      w.hk_record(hk);
      energy += 37;
      if (bat > 3000 && hk_no % 50 == 0) --bat;
    }
    rtc += cfg.period_2sec;
    ++reading_no;
  }
  return out;
}

}  // namespace qlx::sim
