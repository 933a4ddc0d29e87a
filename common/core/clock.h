#pragma once
// One time base for every wait and deadline of the driver and the simulator.
//
// All times handed to these functions are "program milliseconds". Outside tests a program
// millisecond is a real one. Tests shrink time with set_time_scale(f) (or QLX_TIME_SCALE=f
// in the environment): one program millisecond then lasts f real milliseconds, so a
// 12-second deadline passes in 12000*f real ms while every protocol count stays the same.
// QLX_TIME_SLOWDOWN=k (for sanitizer builds) multiplies a scale below 1 by k, never above 1.
#include <cstdint>

namespace qlx {

// Program milliseconds since the first call (monotonic).
uint64_t tick_ms();
// Sleeps for the given program milliseconds.
void sleep_ms(uint64_t ms);
// Real milliseconds that a span of program milliseconds lasts (at least 0).
double real_ms(double program_ms);
// The current scale: real ms per program ms (1 outside tests).
double time_scale();
void set_time_scale(double real_ms_per_program_ms);

}  // namespace qlx
