#pragma once
// Pieces of the local driver shared between its own source files.
#include <atomic>
#include <cstdint>

namespace qlx {

// True while driver_shutdown runs: writers stop waiting for room, threads end.
bool driver_stopping();
// Sleeps ms program milliseconds; false (early) when a cancel arrives.
bool sleep_unless_canceled(uint64_t ms);
// Registers commands 1, 2, 3, 5, 13, 16, 20, 22, 23 and 26 (once).
void register_link_commands();
// The command queue's record that stands for a line too long to be queued (255 zero
// bytes): cut short, the line would run as another command than the one written, so the
// parser answers it as an error in its place in the batch.
bool is_too_long_record(const uint8_t* rec, int len);
// Puts a finished message into the receive queue (receive threads), waiting while it is full.
void rx_put(const uint8_t* msg, int len, const std::atomic<bool>& give_up);

}  // namespace qlx
