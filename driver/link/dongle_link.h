#pragma once
// The USB dongle link: one slot per dongle, the link frames in both directions and the
// dongle's own messages.
//
// Link frame: L (= n + 5), 0xC2, 0x55, type, n payload bytes, CRC big-endian (0 = unchecked).
// A message in the receive queue: type, payload, 4-byte big-endian time stamp (ms since
// start_tick when its sync byte arrived), slot index.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "common/core/sync.h"
#include "driver/link/dongle_transport.h"
#include "driver/link/link_receiver.h"

namespace qlx {

constexpr int LINK_PAYLOAD_MAX = 145;  // what the PC may send in one frame
constexpr int LINK_MESSAGE_MAX = 200;  // a received message in the queue (type..slot)

// Message types from the dongle.
enum : uint8_t {
  LINK_RADIO_RX = 0x68,  // 'h' a received radio frame, signal byte, one more byte
  LINK_ACK = 0x6C,       // 'l'
  LINK_SCAN = 0x6A,      // 'j' 128 band-scan samples
  LINK_TEXT = 0x67,      // 'g'
  LINK_STATUS = 0x6D,    // 'm'
  LINK_BOOT = 0x80,      // boot loader announcement
  LINK_READY_ACK = 0x82,
  LINK_CHUNK_ACK = 0x84,
};
// Command types to the dongle.
enum : uint8_t {
  LINK_SEND_RADIO = 0x6F,  // 'o' a radio frame
  LINK_WAKE_RADIO = 0x6E,  // 'n' a radio frame sent as wake transmission, acked with 'l'
  LINK_SETUP = 0x6B,       // 'k'
  LINK_BLOCK_READ = 0x72,  // 'r'
  LINK_WAKE = 0x66,        // 'f'
  LINK_SCAN_REQ = 0x69,    // 'i'
  LINK_READY_REQ = 0x81,
  LINK_CHUNK = 0x83,
  LINK_STATUS_ACK = 0xF2,
};

// Dongle status values.
enum : int {
  DONGLE_NO_MESSAGE = -1,
  DONGLE_BOOT_LOADER = 1,
  DONGLE_BAD_STATUS = 2,
  DONGLE_READY = 3,
  DONGLE_WANTS_ACK = 0xF2,
};

struct Interface {
  std::string wanted_description;
  std::string listed_description;
  int index = 0;
  std::unique_ptr<DonglePort> port;  // null while closed
  std::thread rx_thread;
  std::atomic<bool> rx_stop{false};

  // Written by the receive thread, read by everyone.
  std::atomic<uint32_t> dongle_serial{0};
  std::atomic<int> status{DONGLE_NO_MESSAGE};
  std::atomic<uint8_t> version{0};
  std::atomic<int> band_mhz{0};
  std::atomic<uint32_t> send_errors{0}, rx_frames{0}, tx_frames{0};

  // Driver thread only.
  uint8_t seq = 0;  // last radio request, 1..99
  uint8_t net = 0;
  uint32_t target_serial = 0;
  uint8_t setup_flags = 0;

  std::atomic<int> open_status{-1};
  LinkReceiver receiver;
};

// Slot 0..MAX_INTERFACES-1.
Interface& iface(int slot);

// Finds and opens the next dongle into the slot. 0 on success, else the failing step's
// code (also in open_status).
int dongle_open(Interface& itf);
// What the transport lists now: devices that carry a dongle's description, and devices it
// sees but may not read. `failed` when the listing itself failed.
struct DongleCensus {
  int dongles = 0;
  int inaccessible = 0;
  bool failed = false;
};
DongleCensus dongle_census();
// Closes the slot (flow control off, second line off, receive thread joined, port closed).
// 0 or the failing step's code.
int dongle_close(Interface& itf);

// Sends one link frame from the driver thread. n outside 0..145 reports
// "$E qlx_pcom_send %d" and sends nothing (-3). No port: -2; write error: -1. 1 when sent.
int link_send(int slot, uint8_t type, const uint8_t* payload, int n, bool with_crc);

// Takes the next message of the receive queue, waiting until deadline (a tick_ms value) for
// one to arrive. Returns its length; 0 when the deadline passed; RES_CANCELED (-10) when a
// cancel is pending and the queue is empty.
int rx_take(uint8_t* buf, uint64_t deadline);

// Waits up to wait_ms for the first message of the given type, dropping others on the way.
// 1 with msg/len filled; -7 timeout; -10 canceled; -99 a message longer than the buffer.
int wait_link_message(uint8_t type, int wait_ms, uint8_t* msg = nullptr, int* len = nullptr);

// Pulses the reset line and, by mode, waits for the dongle: 1 for a firmware update
// (readiness request 0x81 / ack 0x82), -1 until it reports ready, 0 not at all.
int interface_reset(int slot, int mode);
// Sets the dongle up (`k` / `l`). Fresh: seq 0 and the flags, net and serial are stored
// first; otherwise the stored ones are used. 1, -5 (not connected) or -7 (no ack).
int dongle_setup(int slot, bool fresh, bool report, int flags = 0, int net = 0, int serial = 0);
// The `I` list: "$F*:%d" and one "$F%d ..." line per slot (parser's writer).
void interface_list();

}  // namespace qlx
