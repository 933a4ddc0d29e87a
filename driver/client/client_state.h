#pragma once
// Everything the windows read from the driver client: the link words, the status block, the
// shared device-data buffers, the device-list mirror, the sensor-scan results and the queue
// of history and terminal lines.
//
// One program-wide instance, client(); tests may make their own ClientState and hand it to
// interpret_report. The client thread is the only writer of the status words and buffers;
// the windows read them without a lock while a batch runs and act on them once link_status
// has gone back to 0 (the atomics give that hand-over its ordering). The device mirror and
// the scan results have their own lock because both sides write into them.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

#include "common/core/msg_queue.h"

namespace qlx {

// link_kind bits.
constexpr int LINK_LOCAL = 1;
constexpr int LINK_TCP = 2;
constexpr int LINK_SOCKETS = 4;

// driver_type values.
constexpr int DRIVER_NONE = 0;
constexpr int DRIVER_LOCAL = 100;
constexpr int DRIVER_TCP_WAITING = -1;
constexpr int DRIVER_GPRS = 110;
constexpr int DRIVER_NETIF = 200;
constexpr int DRIVER_NETIF_CAMERA = 210;

struct LinkWords {
  std::atomic<int> link_kind{0};
  // 0 none, 100 local, -1 TCP waiting for the "$X" line, else the remote driver's type.
  std::atomic<int> driver_type{0};
  // -1 no link, 0 idle, 1 a batch was sent and its "$>" has not arrived yet.
  std::atomic<int> link_status{-1};
  // 100 after each TCP receive; counted down in 100 ms steps while busy.
  std::atomic<int> watchdog{0};
  // A driver ends a cancel with one prompt, or two when a command was running (its own end
  // and the cancel's). The second must not end the batch sent after the first.
  // Local: every prompt up to the marker line that drv_cancel queues after the cancel's
  // reports belongs to the cancel.
  std::atomic<bool> cancel_marker{false};
  // TCP: the escape byte went out and its prompt has not come yet; then the steady-clock
  // time (ms) until which a prompt right after that one is taken as the second.
  std::atomic<bool> cancel_sent{false};
  std::atomic<int64_t> stray_prompt_until{0};
};

struct DriverStatus {
  std::atomic<uint32_t> dongle_serials[8] = {};
  std::atomic<int> driver_status{0};
  std::atomic<int> bytes_received{0};
  std::atomic<int> progress{0};
  std::atomic<int> signal{0};
  std::atomic<int> echo_rate{0};
  std::atomic<int> last_result{0};
  // Read-out: the next device address expected in `U` frames (set by the workflow).
  std::atomic<int> upload_address{0};
  // Read-out file opened and closed by the workflow; null: `U` frames are ignored.
  std::atomic<std::FILE*> upload_file{nullptr};
  std::atomic<int> fetch_count{0};
  std::atomic<bool> fetch_active{false};
  // Picture file opened and closed by the workflow; written while fetch_active.
  std::atomic<std::FILE*> fetch_file{nullptr};
  std::atomic<int> dongle_count{0};
  // The main window's copy of dongle_count; lowered by 99 here to make it redraw.
  std::atomic<int> interfaces_shown{-1};
  std::atomic<bool> camera_interface{false};
  // Set when a read-out was stopped for a wrong address or a failed write, so the frames
  // still on their way are dropped instead of raising one message each; the next batch
  // clears it.
  std::atomic<bool> upload_halted{false};
};

struct SharedBuffers {
  uint8_t ident[128] = {};
  std::atomic<int> ident_length{0};
  uint8_t measure[512] = {};
  std::atomic<int> measure_length{0};
  // Device addresses 2048..5127.
  static constexpr int PAR_BASE = 2048;
  static constexpr int PAR_SIZE = 3080;
  uint8_t par_image[PAR_SIZE] = {};
  // The band-scan view marks samples it has drawn by setting the first byte to 1.
  uint8_t band_scan[128] = {};
};

constexpr int LISTED_MAX = 250;
constexpr int DEVICE_NAME_MAX = 20;

struct ListedDevice {
  uint8_t net = 0;
  uint32_t serial = 0;
  int age = 0;  // seconds since the last HELLO
  uint8_t best_signal = 0;
  int8_t best_interface = -1;
  int addressed_interface = -1;
  uint8_t hello_status = 0;
  // Filled by the main window; cleared here when the entry's serial changes.
  bool name_loaded = false;
  char name[DEVICE_NAME_MAX + 1] = {};
};

// list_changed bits.
constexpr int LIST_COUNT_CHANGED = 3;
constexpr int LIST_REBUILD = 2;

struct DeviceMirror {
  // Take it while reading or writing entries (both sides write: the interpreter the radio
  // fields, the window the name fields).
  std::mutex lock;
  ListedDevice entries[LISTED_MAX];
  std::atomic<int> listed_count{0};  // 0..249
  std::atomic<bool> list_complete{false};
  std::atomic<int> list_changed{0};
};

constexpr int SCAN_MAX = 48;
constexpr int SCAN_STOPPED = 2;
constexpr int SCAN_ERROR_MAX = 78;

struct ScanRecord {
  bool as_a = false;  // received as an `A` reply
  bool as_m = false;  // received as an `M` reply
  long values[8] = {};
  int index = 0;
  long i_value = 0;
  long t_value = 0;
};

struct ScannedSensor {
  uint32_t id = 0;
  long value_b = -99999;
  long value_a = -1;
  char name[DEVICE_NAME_MAX + 1] = {};
  uint8_t code[16] = {};
  int code_count = 0;
};

struct ScanResults {
  // Held by the interpreter while it updates a reply; the dialog takes it to read.
  std::mutex lock;
  // 0 waiting, 1 complete, -1 error, SCAN_STOPPED the dialog's wait ended first. The dialog
  // calls scan_reset before sending; replies count only while it is 0.
  std::atomic<int> scan_state{1};
  char scan_error[SCAN_ERROR_MAX + 1] = {};
  ScanRecord records[SCAN_MAX];
  int records_received = 0;
  int records_total = 0;
  ScannedSensor sensors[SCAN_MAX];
  int sensors_stored = 0;
  int sensors_expected = 0;
  std::atomic<bool> scan_seen{false};  // a `T` reply arrived
};

// Empties the results and sets scan_state to 0 (waiting).
void scan_reset(ScanResults& s);

constexpr uint32_t HISTORY_QUEUE_BYTES = 10000;

// What the client asks of the main window. Any member may be left empty.
struct WindowHooks {
  // drv_connect: mark the window busy, device state none, shown link status -99.
  std::function<void()> connect_begin;
  // drv_connect: empty the window's device and logger lists ("Devices: 0"), update the
  // buttons, end the busy mark.
  std::function<void()> connect_end;
  // A "$N" line: lower the device-list poll countdown to 4 when it is above 4.
  std::function<void()> new_logger;
  // The serial of the device selected in the main window (-1 none); scan replies of other
  // devices are only shown. Called on the client thread.
  std::function<long()> selected_serial;
  // A "$Y" beacon report, the text after the kind letters; called on the client thread, so
  // a watcher hears each beacon without delay. Unset: the line goes to the terminal.
  std::function<void(const char*)> beacon;
};

struct ClientState {
  LinkWords link;
  DriverStatus status;
  SharedBuffers buffers;
  DeviceMirror devices;
  ScanResults scan;
  WindowHooks hooks;
  // How the interpreter cancels the running batch (the program-wide instance: drv_cancel).
  std::function<void()> cancel;

  // History line queue: drops the oldest lines when full. Lines beginning with "#" belong to
  // the history memo, all others to the terminal.
  MsgQueue history;
  uint8_t history_storage[HISTORY_QUEUE_BYTES];
  std::atomic<bool> history_ready{false};

  ClientState();
  ClientState(const ClientState&) = delete;
  ClientState& operator=(const ClientState&) = delete;
};

// The program-wide instance.
ClientState& client();

// printf-style into the history line queue (oldest lines dropped when full; a line is cut
// at 255 bytes).
void history_put(ClientState& cs, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void history_put(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The next history line into buf (256 bytes or more), zero-terminated; its length (1 for an
// empty line, so that only an empty queue gives 0).
int drv_next_report(ClientState& cs, char* buf);
int drv_next_report(char* buf);

}  // namespace qlx
