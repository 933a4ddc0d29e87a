#pragma once
// Report lines and binary report frames into the report queue. Two writers: the driver
// thread's never loses a line (it waits for room); the one for the parser and other threads
// makes one attempt and drops the line when the queue is full.
#include <cstdint>

namespace qlx {

constexpr int REPORT_LINE_MAX = 255;

// Driver thread: waits (1 ms steps) until the queue has room.
void report_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Parser and other threads: one attempt; returns 0 when stored, 1 when dropped.
int report_try_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Puts a ready record (a line without terminator, or a binary report frame); `wait` picks the
// writer. Returns 0 when stored.
int report_put(const uint8_t* rec, int len, bool wait);

// A binary report frame "$*", type, n, [address], data, written with the driver thread's
// writer. Returns 0 when sent, -1 when the data are too long (the error line is reported).
int report_binary(char type, const uint8_t* data, int len, bool addressed, uint32_t address);

// The reader side: the next record into buf (at least 256 bytes), zero-terminated; returns
// its length, 0 when there is none.
int report_get(uint8_t* buf);
// Waits up to timeout_ms program milliseconds for a report to be written; returns at once
// when one is already queued. True when one is available.
bool report_wait(int timeout_ms);

}  // namespace qlx
