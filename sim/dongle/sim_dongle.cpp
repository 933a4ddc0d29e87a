/*
 * Plays the firmware of a USB radio dongle between a host's serial calls and the simulated air.
 * Host bytes and reset changes are queued onto the air's thread, where handle_bytes cuts the bytes
 * into frames and handle_frame acts on them; answers go through send_to_host into a byte queue
 * that host_read drains. That queue, the port state and the counters are shared between threads
 * under m_, while the firmware's own state belongs to the air's thread. Nothing is answered until
 * a reset pulse has led to boot.
 */
#include "sim/dongle/sim_dongle.h"

#include <algorithm>
#include <chrono>

#include "common/core/clock.h"
#include "common/core/crc16.h"
#include "sim/dongle/firmware_image.h"

namespace qlx::sim {
namespace {

// Dongle message and command types on the serial link.
constexpr uint8_t T_RADIO_RX = 0x68, T_ACK = 0x6C, T_SCAN = 0x6A, T_TEXT = 0x67, T_STATUS = 0x6D,
                  T_BOOT = 0x80, T_READY_ACK = 0x82, T_CHUNK_ACK = 0x84;
constexpr uint8_t C_RADIO = 0x6F, C_WAKE_RADIO = 0x6E, C_SETUP = 0x6B, C_BLOCK_READ = 0x72,
                  C_WAKE = 0x66, C_SCAN = 0x69, C_READY = 0x81, C_CHUNK = 0x83, C_STATUS_ACK = 0xF2;

constexpr int SCAN_MS = 25;    // one sweep over the 128 channels
constexpr int COMMAND_MS = 1;  // firmware time to answer a link command

// The length byte counts the bytes after itself, and the CRC covers what lies between the two. In
// the shortest frame, 12 bytes, f[0] is 11 and the CRC runs over bytes 1 to 9, stored high byte
// first in 10 and 11.
bool radio_crc_ok(const std::vector<uint8_t>& f) {
  if (f.size() < 12 || f[0] + 1u != f.size()) return false;
  uint16_t crc = crc16_cms(f.data() + 1, f.size() - 3);
  return crc == uint16_t((f[f.size() - 2] << 8) | f[f.size() - 1]);
}

}  // namespace

SimDongle::SimDongle(Air& air, int index, DongleConfig cfg)
    : air_(air), index_(index), cfg_(std::move(cfg)) {
  air_.set_listener(index_, this);
}

SimDongle::~SimDongle() = default;

bool SimDongle::open() {
  std::lock_guard<std::mutex> g(m_);
  if (!plugged_ || open_ || cfg_.open_fails) return false;
  open_ = true;
  interrupted_ = false;
  to_host_.clear();
  return true;
}

void SimDongle::close() {
  {
    std::lock_guard<std::mutex> g(m_);
    open_ = false;
    to_host_.clear();
  }
  cv_.notify_all();
}

bool SimDongle::is_open() {
  std::lock_guard<std::mutex> g(m_);
  return open_;
}

bool SimDongle::plugged() {
  std::lock_guard<std::mutex> g(m_);
  return plugged_;
}

void SimDongle::damage_next_frames(int n) {
  std::lock_guard<std::mutex> g(m_);
  damage_next_ += n;
}

void SimDongle::unplug() {
  {
    std::lock_guard<std::mutex> g(m_);
    plugged_ = false;
    to_host_.clear();
  }
  cv_.notify_all();
}

DongleCounters SimDongle::counters() {
  std::lock_guard<std::mutex> g(m_);
  return counters_;
}

void SimDongle::setup_state(int& flags, int& net, uint32_t& target) {
  // These fields have no lock, so they are read on the air's thread, in one job that gives a
  // consistent set.
  air_.call([&] {
    flags = flags_;
    net = net_;
    target = target_;
  });
}

void SimDongle::host_write(const uint8_t* p, int n) {
  std::vector<uint8_t> bytes(p, p + n);
  air_.schedule(0, [this, bytes = std::move(bytes)]() mutable { handle_bytes(std::move(bytes)); });
}

// Raising the line stops the firmware and drops half-received input; releasing it queues boot
// after boot_ms. The captured generation cancels outdated starts: released at 1000 with boot_ms
// 30, boot is due at 1030, but a new pulse at 1010 bumps generation_ and that job does nothing.
void SimDongle::set_reset_line(bool on) {
  air_.schedule(0, [this, on] {
    if (on) {
      if (!reset_line_) {
        std::lock_guard<std::mutex> g(m_);
        ++counters_.resets;
      }
      reset_line_ = true;
      booted_ = false;
      ++generation_;
      rx_.clear();
      run_left_ = 0;
      return;
    }
    if (!reset_line_) return;
    reset_line_ = false;
    uint64_t gen = generation_;
    air_.schedule(uint64_t(cfg_.boot_ms), [this, gen] {
      if (gen == generation_ && !reset_line_) boot();
    });
  });
}

// Returns 0 on a timeout and also when interrupted. An interrupt wins over waiting bytes, which
// stay queued for the next call, and is used up by one read. Being unplugged wins over both.
int SimDongle::host_read(uint8_t* buf, int max, int timeout_ms) {
  std::unique_lock<std::mutex> l(m_);
  auto ready = [&] { return !plugged_ || interrupted_ || !to_host_.empty(); };
  if (!ready()) {
    auto d = std::chrono::duration<double, std::milli>(real_ms(double(timeout_ms)));
    cv_.wait_for(l, d, ready);
  }
  if (!plugged_) return -1;
  if (interrupted_) {
    interrupted_ = false;
    return 0;
  }
  int n = 0;
  while (n < max && !to_host_.empty()) {
    buf[n++] = to_host_.front();
    to_host_.pop_front();
  }
  return n;
}

void SimDongle::host_purge() {
  std::lock_guard<std::mutex> g(m_);
  to_host_.clear();
}

void SimDongle::host_interrupt() {
  {
    std::lock_guard<std::mutex> g(m_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

// The length counts the bytes after itself and the CRC covers type and payload, so an
// acknowledgement with one zero byte is 06 C2 55 6C 00 and two CRC bytes. While the port is closed
// or unplugged the frame is dropped.
void SimDongle::send_to_host(uint8_t type, const uint8_t* payload, int n) {
  std::vector<uint8_t> f;
  f.reserve(size_t(n) + 6);
  f.push_back(uint8_t(n + 5));
  f.push_back(0xC2);
  f.push_back(0x55);
  f.push_back(type);
  f.insert(f.end(), payload, payload + n);
  uint16_t crc = crc16_cms(f.data() + 3, size_t(n) + 1);
  f.push_back(uint8_t(crc >> 8));
  f.push_back(uint8_t(crc));
  std::uniform_real_distribution<double> u(0, 1);
  {
    std::lock_guard<std::mutex> g(m_);
    if (!open_ || !plugged_) return;
    // More than 6 bytes means there is a payload, and f[4] is its first byte. The CRC is already
    // in place, so the host sees a mismatch.
    if (damage_next_ > 0 && f.size() > 6) {
      --damage_next_;
      f[4] ^= 0x10;
    }
    for (uint8_t b : f) {
      if (cfg_.lost_bytes > 0 && u(air_.rng()) < cfg_.lost_bytes) continue;
      if (cfg_.damaged_bytes > 0 && u(air_.rng()) < cfg_.damaged_bytes)
        b ^= uint8_t(1u << (air_.rng()() % 8));
      to_host_.push_back(b);
    }
  }
  cv_.notify_all();
}

// An image loaded since the last readiness request runs from this start on, as the boot
// loader of a real dongle copies it over the old firmware.
void SimDongle::take_firmware() {
  // Only the first two bytes decide: an image starting 02 33 makes the dongle run firmware version
  // 0x33, even if it had just the boot loader before. Anything else leaves the old firmware in
  // place.
  bool complete =
      loading_ && firmware_.size() > FIRMWARE_VERSION_AT && firmware_[0] == FIRMWARE_MARK;
  loading_ = false;
  if (complete) {
    cfg_.firmware = true;
    cfg_.version = firmware_[FIRMWARE_VERSION_AT];
  }
  firmware_.clear();
}

void SimDongle::boot() {
  // Comes first because the messages below depend on the firmware and version it may change.
  take_firmware();
  booted_ = true;
  waiting_ack_ = false;
  flags_ = 0;
  run_left_ = 0;
  if (cfg_.never_ready) return;
  if (!cfg_.firmware) {
    uint8_t p[4] = {0x80, uint8_t(cfg_.serial >> 16), uint8_t(cfg_.serial >> 8),
                    uint8_t(cfg_.serial)};
    send_to_host(T_BOOT, p, 4);
    return;
  }
  uint8_t code = cfg_.band_mhz == 905 ? 5 : 3;
  // The host must answer this code with 0xF2 before it gets the normal status; the boot text is
  // then left out.
  if (cfg_.ask_ack) {
    code = 0xF2;
    waiting_ack_ = true;
  }
  uint8_t p[5] = {code, uint8_t(cfg_.serial >> 16), uint8_t(cfg_.serial >> 8), uint8_t(cfg_.serial),
                  cfg_.version};
  send_to_host(T_STATUS, p, 5);
  if (!waiting_ack_ && !cfg_.boot_text.empty()) {
    std::vector<uint8_t> t(cfg_.boot_text.begin(), cfg_.boot_text.end());
    t.push_back(0);
    send_to_host(T_TEXT, t.data(), int(t.size()));
  }
}

// Host writes may split or join frames, so bytes collect in rx_ until a whole frame is there.
// Where no valid header starts, the search moves on by one byte, which finds the next frame again
// after garbage.
void SimDongle::handle_bytes(std::vector<uint8_t> bytes) {
  if (reset_line_) return;  // the radio processor is held in reset
  rx_.insert(rx_.end(), bytes.begin(), bytes.end());
  size_t pos = 0;
  while (rx_.size() - pos >= 3) {
    uint8_t L = rx_[pos];
    if (L < 5 || L > 191 || rx_[pos + 1] != 0xC2 || rx_[pos + 2] != 0x55) {
      ++pos;
      continue;
    }
    if (rx_.size() - pos < size_t(L) + 1) break;
    const uint8_t* f = rx_.data() + pos;
    uint16_t got = uint16_t((f[L - 1] << 8) | f[L]);
    // A CRC field of 0 is accepted unchecked. With L = 6 the frame is 7 bytes long, and the CRC
    // covers bytes 3 and 4 and sits in 5 and 6.
    bool ok = got == 0 || got == crc16_cms(f + 3, size_t(L) - 4);
    std::vector<uint8_t> msg(f + 3, f + L - 1);  // type and payload
    pos += size_t(L) + 1;
    {
      std::lock_guard<std::mutex> g(m_);
      ++counters_.frames_from_host;
      if (!ok) ++counters_.crc_errors;
    }
    if (ok && booted_) handle_frame(msg);
  }
  rx_.erase(rx_.begin(), rx_.begin() + long(pos));
}

void SimDongle::begin_firmware() {
  loading_ = true;
  firmware_.clear();
}

// Needs n >= 3, which both callers check. Address bytes 08 10 mean 2064, so the data lands at
// offset 16 of the image; a gap left by a missing chunk is filled with 0xFF. A chunk outside an
// update is ignored here, yet the callers still acknowledge it.
void SimDongle::firmware_chunk(const uint8_t* p, int n) {
  {
    std::lock_guard<std::mutex> g(m_);
    ++counters_.chunks;
  }
  uint32_t addr = (uint32_t(p[0]) << 8) | p[1];
  if (!loading_ || addr < DONGLE_FIRMWARE_ADDR) return;
  size_t at = addr - DONGLE_FIRMWARE_ADDR;
  size_t len = size_t(n - 2);
  if (firmware_.size() < at + len) firmware_.resize(at + len, 0xFF);
  std::copy(p + 2, p + n, firmware_.begin() + long(at));
}

void SimDongle::handle_frame(const std::vector<uint8_t>& f) {
  uint8_t type = f[0];
  const uint8_t* p = f.data() + 1;
  int n = int(f.size()) - 1;
  uint64_t gen = generation_;
  // Carries the generation along, so an answer still pending at a reset is never sent.
  auto reply_later = [this, gen](int ms, uint8_t t, std::vector<uint8_t> payload) {
    air_.schedule(uint64_t(ms), [this, gen, t, payload] {
      if (gen == generation_ && booted_) send_to_host(t, payload.data(), int(payload.size()));
    });
  };

  if (!cfg_.firmware) {  // the boot loader knows only the firmware update
    if (type == C_READY) begin_firmware(), reply_later(COMMAND_MS, T_READY_ACK, {0});
    if (type == C_CHUNK && n >= 3) {
      firmware_chunk(p, n);
      reply_later(COMMAND_MS, T_CHUNK_ACK, {p[0], p[1]});
    }
    return;
  }

  switch (type) {
    case C_RADIO:
    case C_WAKE_RADIO: {
      std::vector<uint8_t> radio(p, p + n);
      bool wake = type == C_WAKE_RADIO;
      if (!wake && run_left_ > 0 && n >= 12 && (radio[9] == 0x78 || radio[9] == 0x74))
        run_request_ = radio;
      {
        std::lock_guard<std::mutex> g(m_);
        ++counters_.radio_sent;
      }
      uint64_t end = air_.transmit_from_dongle(index_, radio, wake);
      // The wake call is acknowledged once it has been sent, after what was on the air
      // before it.
      if (wake) {
        uint64_t now = air_.now();
        reply_later(int(end > now ? end - now : 0), T_ACK, {0});
      }
      break;
    }
    case C_SETUP:
      if (n >= 6) {
        flags_ = p[0];
        net_ = p[2];
        target_ = (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 8) | p[5];
      }
      {
        std::lock_guard<std::mutex> g(m_);
        ++counters_.setups;
      }
      reply_later(COMMAND_MS, T_ACK, {0});
      break;
    case C_BLOCK_READ:
      // Only firmware that can run block reads acknowledges the announcement.
      if (cfg_.version < 0x30 || n < 2) break;
      run_left_ = p[0];
      run_source_ = p[1];
      if (p[0] == 0 && p[1] == 0) run_left_ = 0;
      // A request from before the announcement must not drive the new run.
      run_request_.clear();
      reply_later(COMMAND_MS, T_ACK, {0});
      break;
    case C_WAKE:
      reply_later(COMMAND_MS, T_ACK, {0});
      break;
    case C_SCAN: {
      std::vector<uint8_t> s(128);
      std::uniform_int_distribution<int> noise(-4, 4), busy(110, 135), rare(0, 199);
      // With a floor of 80, quiet channels read 76 to 84 and busy ones 110 to 135; about one scan
      // in 200 also gets a random channel at 255.
      for (int i = 0; i < 128; ++i) s[size_t(i)] = uint8_t(cfg_.noise_floor + noise(air_.rng()));
      for (int c : cfg_.busy_channels)
        if (c >= 0 && c < 128) s[size_t(c)] = uint8_t(busy(air_.rng()));
      if (rare(air_.rng()) == 0) s[size_t(air_.rng()() % 128)] = 255;
      reply_later(SCAN_MS, T_SCAN, s);
      break;
    }
    case C_READY:
      begin_firmware();
      reply_later(COMMAND_MS, T_READY_ACK, {0});
      break;
    case C_CHUNK:
      if (n >= 3) {
        firmware_chunk(p, n);
        reply_later(COMMAND_MS, T_CHUNK_ACK, {p[0], p[1]});
      }
      break;
    case C_STATUS_ACK:
      if (waiting_ack_) {
        {
          std::lock_guard<std::mutex> g(m_);
          ++counters_.status_acks;
        }
        waiting_ack_ = false;
        uint8_t code = cfg_.band_mhz == 905 ? 5 : 3;
        std::vector<uint8_t> st = {code, uint8_t(cfg_.serial >> 16), uint8_t(cfg_.serial >> 8),
                                   uint8_t(cfg_.serial), cfg_.version};
        reply_later(COMMAND_MS, T_STATUS, st);
      }
      break;
    default:
      break;
  }
}

// Bit 0 of flags_ turns reception on and bit 1 lets frames of other nets through. The host gets
// the frame with two bytes added, the signal with its top bit flipped (200 becomes 72) and a zero,
// before run_next sends the following request.
void SimDongle::on_air_frame(const std::vector<uint8_t>& frame, int signal) {
  if (!booted_ || !cfg_.firmware || !(flags_ & 1)) return;
  if (!radio_crc_ok(frame)) return;
  if (!(flags_ & 2) && frame[1] != net_) return;
  std::vector<uint8_t> m(frame);
  m.push_back(uint8_t(signal ^ 0x80));
  m.push_back(0);
  {
    std::lock_guard<std::mutex> g(m_);
    ++counters_.radio_heard;
  }
  send_to_host(T_RADIO_RX, m.data(), int(m.size()));
  run_next(frame);
}

void SimDongle::run_next(const std::vector<uint8_t>& reply) {
  if (run_left_ <= 0 || run_request_.size() < 12) return;
  const std::vector<uint8_t>& rq = run_request_;
  // The reply's command is one below the request's, so 0x77 answers 0x78, and the sequence numbers
  // must match; other replies do not advance the run.
  if (reply[9] != uint8_t(rq[9] - 1) || reply[5] != rq[5]) return;
  std::vector<uint8_t> next = rq;
  uint8_t* d = next.data() + 10;
  // A 0x78 request holds a 2-byte address and then a length: 0x0100 with length 0x20 is followed
  // by 0x0120. The other kind, 0x74, has a 4-byte address before its length.
  if (rq[9] == 0x78) {
    uint16_t a = uint16_t((d[0] << 8) | d[1]);
    a = uint16_t(a + d[2]);
    d[0] = uint8_t(a >> 8);
    d[1] = uint8_t(a);
  } else {
    uint32_t a = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
    a += d[4];
    d[0] = uint8_t(a >> 24);
    d[1] = uint8_t(a >> 16);
    d[2] = uint8_t(a >> 8);
    d[3] = uint8_t(a);
  }
  // Sequence numbers run from 1 to 99: 98 gives 99, and 99 gives 1.
  next[5] = uint8_t(next[5] % 99 + 1);
  uint16_t crc = crc16_cms(next.data() + 1, next.size() - 3);
  next[next.size() - 2] = uint8_t(crc >> 8);
  next[next.size() - 1] = uint8_t(crc);
  --run_left_;
  run_request_ = next;
  {
    std::lock_guard<std::mutex> g(m_);
    ++counters_.run_requests;
  }
  air_.transmit_from_dongle(index_, next, false);
}

}  // namespace qlx::sim
