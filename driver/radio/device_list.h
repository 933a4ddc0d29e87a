#pragma once
// The devices heard recently: who they are, how well each interface hears them, and the last
// message or text they sent. HELLO frames fill it; the list report, the device selection and
// the aging read and thin it.
//
// Operations collect their report lines and give them back instead of writing them, so the
// list lock is never held while a report writer waits for room in the report queue (the
// thread that empties that queue may be the one waiting for the lock).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qlx {

constexpr int DEVICE_LIST_MAX = 250;
constexpr int LIST_SLOTS = 8;
constexpr int HELLO_MESSAGE_MAX = 128;

struct DeviceEntry {
  uint8_t net = 0;
  uint32_t serial = 0;
  uint32_t via = 0;
  uint8_t hello_status = 0;
  uint8_t signal[LIST_SLOTS] = {};
  uint8_t new_message = 0;
  uint8_t message_id = 0;
  uint32_t message_time = 0;
  uint8_t message_length = 0;
  uint8_t message[HELLO_MESSAGE_MAX] = {};
  uint32_t last_seen = 0;
  uint32_t hello_count = 0;
  uint32_t seen_at[LIST_SLOTS] = {};
  uint32_t text_hash = 0;
  uint32_t text_time = 0;
};

// A report line, or (frame set) the bytes of an unaddressed binary report frame of type H.
struct ListReport {
  bool frame = false;
  std::string text;
};
using ListReports = std::vector<ListReport>;

struct LoggerChoice {
  int interface = 0;
  int net = -1;  // the net the device was heard on when it differs from the requested one
  bool listed = false;
};

class DeviceList {
 public:
  // A received 'h' message as it left the receive queue (type byte first). Returns 1 when a
  // new message was stored.
  int hello_process(const uint8_t* msg, int len, int interface_count, uint32_t now,
                    ListReports& out);
  // Drops entries not heard for more than 60 seconds.
  void age(uint32_t now);
  // The report of command 10. dongle_serials holds one serial per open interface.
  void report(int mode, uint32_t now, const uint32_t* dongle_serials, int open_interfaces,
              ListReports& out);
  // The interface that hears the device best, or `selected` when it is not listed.
  LoggerChoice select(uint32_t serial, int net, int selected, int interface_count,
                      ListReports& out);
  // Empties the list; beacon reports end with it (a new client asks for them anew).
  void clear();
  // Beacon reports: while on, every HELLO taken also reports one "$Y" line with what it
  // carried, so a watcher sees each beacon as it arrives instead of polling the list.
  // `h 3` turns them on, `h 0` off.
  void set_beacon_reports(bool on) { beacon_reports_ = on && beacon_reports_known_; }
  bool beacon_reports() const { return beacon_reports_; }
  // Off: the driver behaves as one from before beacon reports, which takes `h 3` for a plain
  // list request (a simulated world asks for that, so the watch's fallback can be tried).
  void set_beacon_reports_known(bool known) {
    beacon_reports_known_ = known;
    if (!known) beacon_reports_ = false;
  }

  // For tests and the windows' mirror checks.
  int size();
  bool find(uint32_t serial, DeviceEntry* copy);

 private:
  std::mutex lock_;
  std::vector<DeviceEntry> entries_;
  std::atomic<bool> beacon_reports_{false};
  std::atomic<bool> beacon_reports_known_{true};
};

// The list mode of `h` that turns beacon reports on.
constexpr int LIST_MODE_BEACONS = 3;

// The driver's list.
DeviceList& device_list();

// PC time in seconds (UTC) as the list counts it. It follows the program clock, so a test that
// runs time faster also ages the list faster; tests may pin it.
uint32_t list_now();
void list_set_now(uint32_t (*now)());

}  // namespace qlx
