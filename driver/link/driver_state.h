#pragma once
// The state of the local driver: the three queues, the command slot and the fields that the
// parser (client thread) and the driver thread hand to each other.
//
// Hand-over rule: the parser writes arg1..arg3 and data only while `command` is 0, then
// stores the command number; the driver thread reads them after it sees the number and
// stores 0 when done. The atomics carry the ordering.
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/core/msg_queue.h"
#include "common/core/sync.h"

namespace qlx {

constexpr int MAX_INTERFACES = 8;
constexpr uint32_t RX_QUEUE_BYTES = 10000;
constexpr uint32_t REPORT_QUEUE_BYTES = 100000;
constexpr uint32_t COMMAND_QUEUE_BYTES = 250000;
constexpr int DATA_MAX = 256;  // text of `a`/`G` (160) or a binary command frame (248)

// Result codes of driver commands.
enum : int {
  RES_OK = 1,
  RES_NOT_FINISHED = -2,
  RES_UNKNOWN_CMD = -3,
  RES_FAILED = -5,
  RES_FILE_NOT_FOUND = -6,
  RES_TIMEOUT = -7,
  RES_FILE_OPEN = -8,
  RES_FILE_IO = -9,
  RES_CANCELED = -10,
  RES_PROTOCOL = -99,
};

struct DriverState {
  // 0 idle; -1 cancel requested; 1..27 the running driver command.
  std::atomic<int> command{0};
  // tick_ms() after which the running command is canceled.
  std::atomic<uint64_t> deadline{0};
  // Arguments of the current command line (-1 when absent); workers may rewrite them.
  std::atomic<int> arg1{-1}, arg2{-1}, arg3{-1};
  // Text of `a` and `G` (zero-terminated) or the binary command frame (data_len bytes).
  uint8_t data[DATA_MAX + 1] = {};
  std::atomic<int> data_len{0};
  std::atomic<int> last_result{1};
  // -1 at the start of a command; a worker may set its own transfer time.
  std::atomic<int> duration_ms{-1};
  std::atomic<int> batch_active{0};
  std::atomic<int> selected{0};
  std::atomic<int> interface_count{0};
  std::atomic<bool> started{false};
  std::atomic<uint64_t> start_tick{0};
  std::atomic<bool> hello_enabled{false};
  // The number of a command that driver_open or driver_close runs for itself: its result
  // is theirs to judge, so it reports no "$R" or "$>" of its own. 0 for none.
  std::atomic<int> quiet_command{0};

  Event wake;          // a command was started
  Event done;          // the driver thread finished a command
  Event rx_arrived;    // a message entered the receive queue (or a cancel came)
  Event report_ready;  // a report line was written

  MsgQueue rx_queue, report_queue, command_queue;
  std::unique_ptr<uint8_t[]> rx_storage, report_storage, command_storage;
};

// The program-wide instance.
DriverState& driver_state();

// True while a cancel of the running command is pending; every wait polls it.
inline bool cancel_requested() {
  return driver_state().command.load() == -1;
}

}  // namespace qlx
