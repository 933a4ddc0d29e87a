/*
 * Keeps the table of devices heard by radio and turns it into report lines. hello_process parses a
 * received beacon and finds or creates the entry with its serial; report ages the table first and
 * then prints it, and select picks an interface from the stored signals. The operations lock the
 * table themselves and append to the caller's vector, so the caller writes the lines after the
 * lock is gone. Ages are differences of seconds, so the `now` values passed in must come from one
 * clock, normally list_now.
 */
#include "driver/radio/device_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/core/clock.h"
#include "common/core/time98.h"

namespace qlx {
namespace {

constexpr uint32_t AGE_DROP_S = 60;
constexpr uint32_t AGE_STALE_S = 20;
constexpr uint8_t STALE_SIGNAL = 80;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[600];
  va_list ap;
  va_start(ap, fmt);
  // Text longer than the buffer is cut to 599 characters and still ends in a zero.
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

void add_line(ListReports& out, std::string text) {
  out.push_back({false, std::move(text)});
}

// The bytes a beacon carried as the quoted text of a report line: cut at a zero byte (texts
// are terminated), anything unprintable and the quote itself shown as '.', and short
// enough that the line stays within a report line.
std::string beacon_text(const uint8_t* data, int n) {
  constexpr int MAX = 160;
  std::string t;
  for (int i = 0; i < n && int(t.size()) < MAX; ++i) {
    uint8_t c = data[i];
    if (c == 0) break;
    t += (c < 32 || c > 126 || c == '\'') ? '.' : char(c);
  }
  return t;
}

// The wall clock is read once, on the first call; after that only the program clock moves the
// result. A later change of the system time therefore neither ages nor revives entries.
uint32_t program_pc_now() {
  static const uint64_t tick0 = tick_ms();
  static const uint32_t wall0 = uint32_t(std::time(nullptr));
  return wall0 + uint32_t((tick_ms() - tick0) / 1000);
}

uint32_t (*g_now)() = program_pc_now;

}  // namespace

uint32_t list_now() {
  return g_now();
}
// Null restores the program clock.
void list_set_now(uint32_t (*now)()) {
  g_now = now ? now : program_pc_now;
}

DeviceList& device_list() {
  static DeviceList list;
  return list;
}

int DeviceList::hello_process(const uint8_t* msg, int len, int interface_count, uint32_t now,
                              ListReports& out) {
  const uint8_t* radio = msg + 1;
  // radio starts after the type byte, so radio[0] is the frame's own length. A message without it
  // counts as length 0 and is refused just below.
  int rlen = len > 1 ? radio[0] : 0;
  // The length counts 9 header bytes, the data and 2 CRC bytes, so 12 means one data byte. This is
  // what makes data[0] readable further down.
  if (rlen < 12) {
    add_line(out, format("$E Illegal HELLO Frame (len=%d)", rlen));
    return 0;
  }
  // Type byte, radio frame, signal, dongle byte, time stamp, slot: a shorter message would
  // make us read past its end.
  if (len < rlen + 9) {
    add_line(out, format("$E Illegal HELLO Frame (len=%d)", rlen));
    return 0;
  }
  uint8_t net = radio[1];
  uint32_t dest = (uint32_t(radio[2]) << 16) | (uint32_t(radio[3]) << 8) | radio[4];
  uint32_t serial = (uint32_t(radio[6]) << 16) | (uint32_t(radio[7]) << 8) | radio[8];
  uint8_t command = radio[9];
  const uint8_t* data = radio + 10;
  int d = rlen - 11;
  // The frame ends at radio[rlen], so the signal is the first byte behind it. Flipping the top bit
  // turns a signed byte into 0 to 255: 0xD0 becomes 0x50, which is 80.
  uint8_t signal = radio[rlen + 1] ^ 0x80;
  int slot = radio[rlen + 7];
  // The slot comes from the message and indexes signal and seen_at, so it must stay below
  // LIST_SLOTS however many interfaces are open.
  if (slot >= interface_count || slot >= LIST_SLOTS) {
    add_line(out, format("$E Illegal Idx (%d)", slot));
    return 0;
  }

  int result = 0;
  std::lock_guard<std::mutex> g(lock_);
  DeviceEntry* e = nullptr;
  int oldest = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].serial == serial) {
      e = &entries_[i];
      break;
    }
    // Only entries heard before this second can become the oldest, the one that gives way when the
    // list is full.
    if (entries_[i].last_seen < now &&
        (oldest < 0 || entries_[i].last_seen < entries_[size_t(oldest)].last_seen))
      oldest = int(i);
  }
  if (!e) {
    add_line(out, format("$N #%06X", serial));
    if (int(entries_.size()) >= DEVICE_LIST_MAX) {
      // When all 250 entries were heard in this very second there is no oldest one, and entry 0 is
      // replaced.
      e = &entries_[size_t(oldest < 0 ? 0 : oldest)];
    } else {
      entries_.emplace_back();
      e = &entries_.back();
    }
    *e = DeviceEntry{};
    e->serial = serial;
  }
  e->hello_count++;
  e->net = net;
  e->via = dest;
  e->last_seen = now;
  e->signal[slot] = signal;
  e->seen_at[slot] = now;

  if (command == 0xF5) {
    e->hello_status = data[0];
    if (d - 1 > 0) {
      uint8_t id = data[1];
      // Id 0 means no message, and a repeated id is the same message sent again, so neither stores
      // anything.
      if (id != 0 && id != e->message_id) {
        // The count was raised above, so it is 1 for a device just added; that one has already
        // been announced by its $N line.
        if (e->hello_count > 1) add_line(out, format("$M #%06X", serial));
        e->message_time = now;
        e->new_message = 1;
        result = 1;
        e->message_id = id;
        int n = d - 2;
        // The length is kept even when the message is too long to copy. With d = 139, n is 137:
        // message_length becomes 137, the stored bytes stay as they were, and report sends an
        // empty frame for it.
        e->message_length = uint8_t(n < 0 ? 0 : n);
        if (n >= 1 && n <= HELLO_MESSAGE_MAX) std::memcpy(e->message, data + 2, size_t(n));
      }
    }
  } else if (command == 0x00 || command == 0xF6) {
    uint32_t h = 0;
    // The sum wraps at 32 bits, which does no harm as it only serves to compare texts. The bytes
    // "ab" give 97 * 107 + 98 = 10477.
    for (int i = 0; i < d; ++i) h = h * 107 + data[i];
    // The same text is reported again only after more than a second: reported at 100, it is
    // dropped at 101 and reported at 102. A changed text is reported at once.
    if (command == 0x00 && (now - e->text_time > 1 || h != e->text_hash)) {
      e->text_time = now;
      e->text_hash = h;
      std::string text(reinterpret_cast<const char*>(data), size_t(d));
      // The data need not hold a zero byte; find then returns npos and substr keeps the whole
      // text.
      text = text.substr(0, text.find('\0'));
      add_line(out, format("$T #%06X %s", serial, text.c_str()));
    }
  }
  if (beacon_reports_) {
    // The status of the last status beacon; the text: a message after its id, or a text.
    int status = e->hello_status;
    int id = command == 0xF5 && d > 1 ? data[1] : 0;
    std::string text = command == 0xF5   ? (d > 2 ? beacon_text(data + 2, d - 2) : "")
                       : command == 0x00 ? beacon_text(data, d)
                                         : "";
    add_line(out, format("$Y #:$%06X N:$%02X I:%d R:%d E:%d C:$%02X M:%d T:'%s'", serial, net, slot,
                         signal, status, command, id, text.c_str()));
  }
  return result;
}

void DeviceList::age(uint32_t now) {
  std::lock_guard<std::mutex> g(lock_);
  for (size_t i = 0; i < entries_.size();) {
    // The difference is unsigned: with last_seen 105 and now 100 it would be 4294967291. The
    // second test keeps such an entry from being dropped.
    if (now - entries_[i].last_seen > AGE_DROP_S && now > entries_[i].last_seen) {
      // The last entry moves into the gap and i stays, so that the moved entry is checked too. The
      // order of the list, and with it the numbers in the report, can change here.
      entries_[i] = entries_.back();
      entries_.pop_back();
    } else {
      ++i;
    }
  }
}

void DeviceList::report(int mode, uint32_t now, const uint32_t* dongle_serials, int open_interfaces,
                        ListReports& out) {
  // age takes the same lock, which a thread cannot take twice, so it has to run before the guard.
  age(now);
  std::lock_guard<std::mutex> g(lock_);
  // Mode 0 empties the list, so its report is the single line with count 0.
  if (mode == 0) entries_.clear();
  add_line(out, format("$H*:%d", int(entries_.size())));
  int slots = open_interfaces < LIST_SLOTS ? open_interfaces : LIST_SLOTS;
  for (size_t i = 0; i < entries_.size(); ++i) {
    DeviceEntry& e = entries_[i];
    std::string signals;
    int addressed = -1;
    for (int j = 0; j < slots; ++j) {
      // A slot that heard the device 25 seconds ago shows 80, after 61 seconds 0. The value is
      // written back to the entry, so select sees it as well.
      uint32_t age = now - e.seen_at[j];
      if (age > AGE_STALE_S && e.signal[j] != 0 && age <= AGE_DROP_S)
        e.signal[j] = STALE_SIGNAL;
      else if (age > AGE_DROP_S)
        e.signal[j] = 0;
      if (j) signals += ' ';
      signals += std::to_string(e.signal[j]);
      if (dongle_serials && dongle_serials[j] == e.via) addressed = j;
    }
    add_line(out, format("$H%d N:$%02X #:$%06X %d R:'%s' A:%d E:%d", int(i), e.net, e.serial,
                         int(now - e.last_seen), signals.c_str(), addressed, e.hello_status));
    // Mode 1 hands out a message once, as new_message is cleared below; mode 2 sends the stored
    // message of each entry again.
    if ((mode == 1 && e.new_message) || mode == 2) {
      char when[24];
      // An entry without a message has no time; it shows as the start of the time base.
      time98_format(e.message_time > TIME98_OFFSET ? e.message_time - TIME98_OFFSET : 0, when, 0);
      add_line(out, format("$h%d T:'%s' M:%d C:%d N:%d", int(i), when, e.message_id,
                           int(e.hello_count), e.new_message));
      // A length above the buffer size marks a message that was never copied, so no bytes of an
      // older one go out under its id.
      int n = e.message_length <= HELLO_MESSAGE_MAX ? e.message_length : 0;
      out.push_back({true, std::string(reinterpret_cast<const char*>(e.message), size_t(n))});
      e.new_message = 0;
    }
  }
}

LoggerChoice DeviceList::select(uint32_t serial, int net, int selected, int interface_count,
                                ListReports& out) {
  LoggerChoice c;
  c.interface = selected;
  std::unique_lock<std::mutex> g(lock_);
  const DeviceEntry* e = nullptr;
  for (const DeviceEntry& x : entries_)
    if (x.serial == serial) {
      e = &x;
      break;
    }
  if (!e) {
    g.unlock();
    add_line(out, format("$I Logger #%X:%X (not listed) using Interface %d/%d", unsigned(net),
                         serial, selected, interface_count));
    return c;
  }
  // The comparison is strict, so the lowest slot wins a tie: signals 0 90 90 choose slot 1. If all
  // are 0, the selected interface stays.
  int best = -1;
  for (int j = 0; j < LIST_SLOTS; ++j)
    if (e->signal[j] != 0 && (best < 0 || e->signal[j] > e->signal[best])) best = j;
  if (best >= 0) c.interface = best;
  // e points into the vector, which another thread may change once the lock is released, so the
  // net is copied first.
  uint8_t listed_net = e->net;
  g.unlock();
  if (listed_net != uint8_t(net)) {
    c.net = listed_net;
    add_line(out, format("$I Selected Logger on other Net (#%X->#%X)", unsigned(net & 0xFF),
                         unsigned(listed_net)));
  }
  add_line(out, format("$I Logger #%X:%X using Interface %d/%d", unsigned(listed_net), serial,
                       c.interface, interface_count));
  return c;
}

void DeviceList::clear() {
  std::lock_guard<std::mutex> g(lock_);
  entries_.clear();
  beacon_reports_ = false;
}

int DeviceList::size() {
  std::lock_guard<std::mutex> g(lock_);
  return int(entries_.size());
}

// The entry is copied under the lock, so the caller holds no pointer into the list. A null copy
// only asks whether the serial is listed.
bool DeviceList::find(uint32_t serial, DeviceEntry* copy) {
  std::lock_guard<std::mutex> g(lock_);
  for (const DeviceEntry& e : entries_)
    if (e.serial == serial) {
      if (copy) *copy = e;
      return true;
    }
  return false;
}

}  // namespace qlx
