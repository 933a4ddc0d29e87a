#pragma once
// The local driver: opening the dongles, the parser that the client thread calls, and the
// command slot of the driver thread.
#include <cstdint>

namespace qlx {

// Opens every attached dongle (up to 8) and resets them. The number of open interfaces,
// -1 when none opened, -4 when none became ready.
int driver_open();
// Resets and closes every interface and empties the queues; the driver thread keeps running.
void driver_close();
// Ends everything in one order: cancel the running command, join the driver thread, close
// every dongle (joining its receive thread), free the transport. driver_open works again
// afterwards.
void driver_shutdown();

// Queues a command line or binary frame (no terminator). A line of more than 255 bytes is
// queued as an error that the parser answers in its turn ("$E Line too long (>255)", result
// -99, the batch canceled), never cut short. 1 queued (or driver not started), 0 when the
// command queue is full.
int command_put(const void* line, int len);
// One parser step; returns the batch flag on entry, 0 when not started, or a quit code of `Q`
// (-1, -2, -3).
int parse_next();
// Starts a numbered command. 0 started (or driver not started), -2 refused, the result when
// waiting.
int command_start(int bk_cmd, int limit_ms, bool wait);
// 0 idle, 1 running; cancels a command whose deadline has passed.
int command_busy();
// Cancels the running command and ends the batch with "$>". Returns the number of prompts
// the cancel drew: 2 when the command ended with a failure (the driver thread's own "$>"
// came first), else 1.
int command_cancel();

// The text of a result code.
const char* result_name(int code);

}  // namespace qlx
