#pragma once
// The grammar of command lines: numeric arguments and the binary command frame.
#include <cstdint>

namespace qlx {

constexpr int COMMAND_LINE_MAX = 255;
constexpr int TEXT_MAX = 160;    // text of `a`
constexpr int FRAME_HEADER = 7;  // '*', type, 4 + n, address[4]
constexpr int FRAME_DATA_MAX = 128;

// Reads up to three numeric arguments from text (the line after its letter, len bytes).
// Absent arguments stay -1; a token that is not a number reads 0 and stops the cursor.
void parse_arguments(const uint8_t* text, int len, int args[3]);

// The driver command number of a binary command frame's type letter, 0 for none.
int frame_command(uint8_t type);

}  // namespace qlx
